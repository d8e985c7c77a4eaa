// Context, situation and intention records, and the routines that read them
// from the guidance database.
#ifndef QUILLOW_GUIDANCE_QUERIES_RECORDS_H_
#define QUILLOW_GUIDANCE_QUERIES_RECORDS_H_

#include <cstdint>
#include <string>

#include "platform/bounded_array.h"

namespace quillow {

struct SituationRecord {
  int16_t CodeSituation = 0;
  std::string Spare;
  std::string DescriptionFormelle;
  std::string DescriptionInformelle;
  std::string descriptionGraphique;
};

struct IntentionRecord {
  int16_t CodeIntention = 0;
  std::string NameIntention;
  std::string DescriptionInformelleI;
  std::string Verbe;
  std::string ArgumentVerbe;
};

struct ContextRecord {
  int16_t CodeContexte = 0;
  int16_t CodeSituation = 0;
  int16_t CodeIntention = 0;
  int16_t CodeTarget = 0;
  std::string Nom;
  std::string Type;
  std::string Objectif;
  std::string Motivation;
  std::string Graphique;
  std::string Guidelines;
  std::string Geniteur;
  std::string Approche;
  std::string Category;
  SituationRecord Situation;
  IntentionRecord Intention;
};

// A context read with its intention and situation, and how many no-row lines
// (0 to 2) the asking page owes.
struct ContextResult {
  ContextRecord Record;
  int16_t OwedLines = 0;
};

struct SituationResult {
  SituationRecord Record;
  bool Found = false;
};

struct IntentionResult {
  IntentionRecord Record;
  bool Found = false;
};

ContextResult GetContext(int16_t code);
SituationResult GetSituation(int16_t code);
IntentionResult GetIntention(int16_t code);
// The Type of a context; a code without a row ends the request.
std::string GetContextType(int16_t code);

// Every context, from slot 1; nothing reads it.
extern BoundedArray<ContextRecord, 0, 3000> AllContexts;
int16_t LoadAllContexts();
// A context of Category "Flow" whose situation's formal description is the
// number's text, or 0.
int16_t FindFlowContext(int16_t number);

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_QUERIES_RECORDS_H_

// The context, situation and intention records read from the guidance
// database, the kind of a context, and two routines no page calls: the table
// of every context and the search of a flow context by its situation.
#include "guidance/queries/records.h"

#include <memory>
#include <string>
#include <string_view>

#include "gateway/response.h"
#include "guidance/lists.h"
#include "guidance/queries/query.h"
#include "platform/errors.h"

namespace quillow {

BoundedArray<ContextRecord, 0, 3000> AllContexts;

namespace {

// The row of a situation or an intention by its code: "select * from "
// followed by the table, " where Code", the table and " = " and the code.
// With no row the record stays empty and not found; otherwise read_fields
// reads the row into it, each field a resumed statement of its own.
template <class Result, class ReadFields>
Result GetDescriptionRecord(std::string_view table, int16_t code, ReadFields&& read_fields) {
  Result result;
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, std::string("select * from ") + std::string(table) + " where Code" +
                                std::string(table) + " = " + CodeText(code));
  if (records->RecordCount() == 0) return result;
  read_fields(*records, result.Record);
  result.Found = true;
  return result;
}

}  // namespace

ContextResult GetContext(int16_t code) {
  ContextResult result;
  ContextRecord& record = result.Record;
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, "select * from Contexte where CodeContexte = " + CodeText(code));
  if (records->RecordCount() == 0) {
    result.OwedLines = 1;
    return result;
  }
  // From here on a field that is Null, does not convert or does not exist
  // keeps its empty value; the other fields are read all the same.
  ResumeFieldCode(record.CodeContexte, *records, "CodeContexte");
  ResumeFieldText(record.Nom, *records, "Nom");
  ResumeFieldText(record.Type, *records, "Type");
  ResumeFieldText(record.Objectif, *records, "Objectif");
  ResumeFieldText(record.Motivation, *records, "Motivation");
  ResumeFieldText(record.Graphique, *records, "Graphique");
  ResumeFieldText(record.Guidelines, *records, "Guidelines");
  ResumeFieldText(record.Geniteur, *records, "Geniteur");
  ResumeFieldText(record.Approche, *records, "Approche");
  ResumeFieldCode(record.CodeSituation, *records, "CodeSituation");
  ResumeFieldCode(record.CodeIntention, *records, "CodeIntention");
  ResumeFieldText(record.Category, *records, "Category");
  ResumeFieldCode(record.CodeTarget, *records, "CodeTarget");
  // Intention first, then situation. A failure inside either lookup abandons
  // that lookup only: its sub-record stays empty and owes no line.
  Resume([&] {
    IntentionResult intention = GetIntention(record.CodeIntention);
    record.Intention = intention.Record;
    if (!intention.Found) ++result.OwedLines;
  });
  Resume([&] {
    SituationResult situation = GetSituation(record.CodeSituation);
    record.Situation = situation.Record;
    if (!situation.Found) ++result.OwedLines;
  });
  return result;
}

SituationResult GetSituation(int16_t code) {
  return GetDescriptionRecord<SituationResult>(
      "Situation", code, [](const dao::Recordset& records, SituationRecord& record) {
        ResumeFieldCode(record.CodeSituation, records, "CodeSituation");
        ResumeFieldText(record.DescriptionFormelle, records, "DescriptionFormelle");
        ResumeFieldText(record.DescriptionInformelle, records, "DescriptionInformelle");
        ResumeFieldText(record.descriptionGraphique, records, "descriptionGraphique");
      });
}

IntentionResult GetIntention(int16_t code) {
  return GetDescriptionRecord<IntentionResult>(
      "Intention", code, [](const dao::Recordset& records, IntentionRecord& record) {
        ResumeFieldCode(record.CodeIntention, records, "CodeIntention");
        ResumeFieldText(record.NameIntention, records, "Nameintention");
        ResumeFieldText(record.Verbe, records, "Verbe");
        ResumeFieldText(record.ArgumentVerbe, records, "ArgumentVerbe");
        ResumeFieldText(record.DescriptionInformelleI, records, "DescriptionInformelleI");
      });
}

std::string GetContextType(int16_t code) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, std::string("SELECT Type FROM") + " Contexte" +
                                " WHERE CodeContexte = " + CodeText(code));
  // No empty test: a code without a row fails here with no current row.
  return FieldText(*records, "Type");
}

int16_t LoadAllContexts() {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records = OpenDynaset(database, "select * from Contexte");
  if (records->RecordCount() == 0) {
    EmitLine(kNoRowLine);
    return 0;
  }
  // Nothing is resumed here: a bad field or a 3001st row ends the request.
  int16_t count = 0;
  while (!records->Eof()) {
    count = CountOneMore(count);
    AllContexts[count].CodeContexte = FieldCode(*records, "CodeContexte");
    AllContexts[count].CodeSituation = FieldCode(*records, "CodeSituation");
    AllContexts[count].CodeIntention = FieldCode(*records, "CodeIntention");
    AllContexts[count].Nom = FieldText(*records, "Nom");
    records->MoveNext();
  }
  return count;
}

int16_t FindFlowContext(int16_t number) {
  int16_t code = 0;
  const std::string number_text = CodeText(number);
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records = OpenDynaset(
      database, std::string("SELECT CodeContexte FROM ") + " Contexte, Situation " +
                    "Where((Contexte.CodeSituation = Situation.CodeSituation )" +
                    " And (Situation.DescriptionFormelle ='" + DoubleApostrophes(number_text) +
                    "')" + " And (Contexte.Category = 'Flow'))");
  // With no row the read fails and the answer stays 0.
  ResumeFieldCode(code, *records, "CodeContexte");
  return code;
}

}  // namespace quillow

// The list of matching contexts of matchPick: the contexts of the chosen
// methods whose situation or intention (OR), or situation and intention
// (AND), the user chose, each offered as a radio button posted to entryStep.
#include "guidance/pages/matching.h"

#include <memory>
#include <string>

#include "gateway/form_fields.h"
#include "gateway/response.h"
#include "guidance/pages/page_frame.h"
#include "guidance/pages/pages.h"
#include "guidance/queries/query.h"
#include "guidance/site_config.h"
#include "platform/bounded_array.h"
#include "platform/errors.h"
#include "platform/value.h"

namespace quillow {
namespace {

// The record set of the contexts that MethodSet links to one method.
std::string MethodContextsSql(int16_t method_code) {
  // Joins each context to its methods through MethodSet and keeps the rows of one method. The
  // later criteria test CodeSituation, CodeIntention, CodeContexte and Nom on these rows, so
  // selecting every column keeps them available.
  return std::string("Select * from ") + " Contexte, MethodSet, Methode" +
         " where((Contexte.CodeContexte = MethodSet.ContextId)" +
         " And (MethodSet.MethodId = Methode.CodeMethode)" +
         " And (Methode.CodeMethode =" + CodeText(method_code) + "))";
}

// Whether a value equals a code, numbers compared by value; Null equals nothing.
bool SameCode(const Variant& a, const Variant& b) {
  // Null never equals anything, not even another Null.
  if (a.IsNull() || b.IsNull()) return false;
  // Example: an integer 7 and a real 7.0 count as the same code, so a code read from the database
  // matches however it is typed.
  if (a.IsNumber() && b.IsNumber()) {
    const double x = a.IsInteger() ? static_cast<double>(a.Integer()) : a.Real();
    const double y = b.IsInteger() ? static_cast<double>(b.Integer()) : b.Real();
    return x == y;
  }
  // Anything else, such as a number against a text, falls back to the value type's own equality.
  return a == b;
}

// True when the text reads as a number (an empty text does not).
bool IsNumericText(const std::string& text) {
  // A blank or whitespace-only token is not numeric, so an empty token between two ";" is never
  // stored.
  if (Trim(text).empty()) return false;
  try {
    TextToDouble(text);
    return true;
  } catch (const RuntimeError&) {
    return false;
  }
}

// Opens the whole table and searches it once per chosen name, so codes follow the order of the
// names. A name with two rows adds two codes, and a name with no row adds none.
int16_t GetCodesByName(const char* table, const char* name_column, const char* code_column,
                       const ChosenNameList& names, ChosenCodeList& codes, int16_t n) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> rows = OpenDynaset(database, table);
  int16_t count = 0;
  for (int16_t i = 1; i <= n; ++i) {
    // The chosen name comes from the browser: it enters the criteria as one
    // literal, so that every character of it is matched as itself.
    const std::string criteria = std::string("[") + name_column + "] = " + SqlLiteral(names[i]);
    rows->FindFirst(criteria);
    while (!rows->NoMatch()) {
      count = count + 1;
      codes[count] = ToCode(rows->Fields(code_column).Value);
      rows->FindNext(criteria);
    }
  }
  return count;
}

// The two lines that ask the user to go back.
void EmitNoMatch() {
  EmitLine("<blink><h2>No Context is matched.</h2></blink>");
  EmitLine(std::string("<br><blink><h2>") +
           "Please clic the Previous Button and then make another choice" + "</h2></blink>");
}

void EmitEntryForm() {
  EmitLine(std::string("<FORM METHOD=\"POST\"") + "TARGET=\"contexte\"" + "ACTION=\"" +
           SiteConfig.ActionBase + "/entryStep.exe\">");
}

void EmitRadio(const std::string& code_text) {
  EmitLine(std::string("<INPUT TYPE=\"radio\" NAME=\"EntryStep\" ") + "VALUE=\"" + code_text +
           "\">");
}

void EmitButtons() {
  EmitLine("<INPUT TYPE=\"submit\" Value=\"Submit your selection\">");
  EmitLine("<INPUT TYPE=\"reset\" Value=\"Cancel your selection\">");
  EmitLine("</form>");
}

}  // namespace

// The site configuration must be read before the form is written, because the entry form's action
// is built from ActionBase.
void BrowseMatchingContexts() {
  ChosenNameList intention_names;
  ChosenNameList situation_names;
  ChosenCodeList intention_codes;
  ChosenCodeList situation_codes;
  MethodCodeList method_codes;

  ReadSiteConfig();

  EmitPageHead();

  const std::string or_and = GetFormFieldValue("OR_AND");
  std::string chain = GetFormFieldValue("ChaineMeth");
  const int16_t nI = ReadMultiValueField(intention_names, "goalPick");
  const int16_t nS = ReadMultiValueField(situation_names, "sitList");
  const int16_t cI = GetIntentionCodes(intention_names, intention_codes, nI);
  const int16_t cS = GetSituationCodes(situation_names, situation_codes, nS);
  // chain is consumed here and is empty afterwards.
  const int16_t m = SplitMethodCodes(method_codes, chain);

  // Only the exact text "And" selects the AND list; any other value gives the OR list.
  if (or_and == "And") {
    ListContextsMatchingAll(situation_codes, intention_codes, method_codes, cS, cI, m);
  } else {
    ListContextsMatchingAny(situation_codes, intention_codes, method_codes, cS, cI, m);
  }

  EmitLine("</BODY></HTML>");
}

// Example: with goalPick and goalPick_1 posted and no goalPick_2, the loop stores the two values
// in slots 1 and 2 and returns 2.
int16_t ReadMultiValueField(ChosenNameList& values, std::string_view name) {
  int16_t count = 0;
  try {
    for (int64_t k = 0;; ++k) {
      const std::string key = k == 0 ? std::string(name) : std::string(name) + "_" + NumberText(k);
      // The end of the repetition, found without the lookup's error.
      if (!HasFormField(key)) break;
      // The value is stored before the count grows, so a store past the last slot throws first and
      // the returned count still equals the slots filled.
      values[count + 1] = GetFormFieldValue(key);
      count = count + 1;
    }
  } catch (const RuntimeError&) {
    // The first key without a field, or a repeat past the last slot: the
    // values stored so far are the choice.
  }
  return count;
}

int16_t GetIntentionCodes(const ChosenNameList& names, ChosenCodeList& codes, int16_t n) {
  return GetCodesByName("Intention", "NameIntention", "CodeIntention", names, codes, n);
}

int16_t GetSituationCodes(const ChosenNameList& names, ChosenCodeList& codes, int16_t n) {
  return GetCodesByName("Situation", "DescriptionFormelle", "CodeSituation", names, codes, n);
}

// Example: "3;;4;9" gives 3 and 4, because the empty token is skipped and 9 has no closing ";".
// With "3;x;5;" the "x" runs on into "x5", so only 3 is stored.
int16_t SplitMethodCodes(MethodCodeList& codes, std::string& text) {
  int16_t count = 0;
  std::string token;
  while (!text.empty()) {
    const char c = text.front();
    text.erase(0, 1);
    if (c != ';') {
      token += c;
    } else if (IsNumericText(token)) {
      count = count + 1;
      codes[count] = TextToCode(token);
      token = "";
    }
    // A token that is no number stays, and what follows is appended to it.
  }
  return count;
}

// The count grows before each store, so the slots fill from 1.
void FindAllMatches(dao::Recordset& rows, const std::string& criteria, AllMatches& matches) {
  rows.FindFirst(criteria);
  while (!rows.NoMatch()) {
    matches.count = matches.count + 1;
    matches.codes[matches.count] = ToCode(rows.Fields("CodeContexte").Value);
    matches.names[matches.count] = ToText(rows.Fields("Nom").Value);
    rows.FindNext(criteria);
  }
}

// Name and code are kept as the database returns them, so a Null name survives here and is skipped
// only when the list is written.
void FindSituationMatches(dao::Recordset& rows, const std::string& criteria, AnyMatches& matches) {
  rows.FindFirst(criteria);
  while (!rows.NoMatch()) {
    matches.situation_count = matches.situation_count + 1;
    matches.situation_names[matches.situation_count] = rows.Fields("Nom").Value;
    matches.situation_codes[matches.situation_count] = rows.Fields("CodeContexte").Value;
    rows.FindNext(criteria);
  }
}

void FindIntentionMatches(dao::Recordset& rows, const std::string& criteria, AnyMatches& matches) {
  rows.FindFirst(criteria);
  while (!rows.NoMatch()) {
    matches.intention_count = matches.intention_count + 1;
    matches.intention_names[matches.intention_count] = ToText(rows.Fields("Nom").Value);
    matches.intention_codes[matches.intention_count] = rows.Fields("CodeContexte").Value;
    rows.FindNext(criteria);
  }
}

// The two breaks come before the empty test, so the no-match lines follow them too.
void WriteAllMatches(const AllMatches& matches) {
  EmitLine("<br>");
  EmitLine("<br>");
  if (matches.count == 0) {
    EmitNoMatch();
    return;
  }
  EmitLine(std::string("<font  color=#0000FF size=5>") +
           "Please choose one of the following context(s):");
  EmitLine("<font color=#000000 size=3>");
  EmitEntryForm();
  for (int16_t k = 1; k <= matches.count; ++k) {
    EmitRadio(CodeText(matches.codes[k]));
    EmitLine(matches.names[k]);
    EmitLine("<br><br>");
  }
  EmitButtons();
}

void WriteAnyMatches(AnyMatches& matches) {
  // A context that is also a situation match (of any method) is offered only
  // among the situation matches.
  for (int16_t p = 1; p <= matches.situation_count; ++p) {
    for (int16_t q = 1; q <= matches.intention_count; ++q) {
      // Example: with situation matches 12 and 13 and intention matches 12 and 18, intention 12
      // becomes the empty name and -1, while 18 stays.
      if (SameCode(matches.intention_codes[q], matches.situation_codes[p])) {
        matches.intention_names[q] = "";
        matches.intention_codes[q] = Variant(-1);
      }
    }
  }

  // The counts include dropped and unnamed entries. If every entry is skipped, the form and its
  // buttons are still written, with no radio button.
  if (matches.situation_count == 0 && matches.intention_count == 0) {
    EmitNoMatch();
    return;
  }
  EmitLine(std::string("<font  color=#0000FF size=5>") +
           "Please choose one of the following context(s) :");
  EmitLine("<font color=#000000 size=3>");
  EmitEntryForm();
  // Situation matches are not merged among themselves, so a context found under two situations or
  // two methods is offered twice.
  for (int16_t p = 1; p <= matches.situation_count; ++p) {
    if (PieceText(matches.situation_names[p]) == "") continue;  // an empty or Null name
    EmitRadio(PieceText(matches.situation_codes[p]));
    EmitLine(PieceText(matches.situation_names[p]) + "<br><br>");
  }
  for (int16_t q = 1; q <= matches.intention_count; ++q) {
    if (SameCode(matches.intention_codes[q], Variant(-1))) continue;  // dropped
    EmitRadio(PieceText(matches.intention_codes[q]));
    EmitLine(matches.intention_names[q] + "<br><br>");
    // Each intention match gets an extra break that situation matches do not.
    EmitLine("<br>");
  }
  EmitLine("<br>");
  EmitLine("<br>");
  EmitButtons();
}

// Opens one record set per method and searches every situation and intention pair in it. Matches
// therefore come out by method, then situation, then intention. A context linked to two chosen
// methods is listed once per method. If any list is empty no search runs and the no-match lines
// follow.
void ListContextsMatchingAll(const ChosenCodeList& situations, const ChosenCodeList& intentions,
                             const MethodCodeList& methods, int16_t situation_count,
                             int16_t intention_count, int16_t method_count) {
  AllMatches matches;

  dao::Database database = OpenGuidanceDatabase();
  for (int16_t i = 1; i <= method_count; ++i) {
    std::unique_ptr<dao::Recordset> rows = OpenDynaset(database, MethodContextsSql(methods[i]));
    for (int16_t a = 1; a <= situation_count; ++a) {
      for (int16_t b = 1; b <= intention_count; ++b) {
        FindAllMatches(*rows,
                       "[CodeSituation] = " + CodeText(situations[a]) +
                           " And [CodeIntention] = " + CodeText(intentions[b]),
                       matches);
      }
    }
  }

  WriteAllMatches(matches);
}

void ListContextsMatchingAny(const ChosenCodeList& situations, const ChosenCodeList& intentions,
                             const MethodCodeList& methods, int16_t situation_count,
                             int16_t intention_count, int16_t method_count) {
  AnyMatches matches;

  dao::Database database = OpenGuidanceDatabase();
  int16_t i = 1;
  // i advances before the set opens. Situation matches accumulate by method, then situation, and
  // intention matches by method, then intention, in their own arrays.
  while (i <= method_count) {
    const std::string sql = MethodContextsSql(methods[i]);
    i = i + 1;
    std::unique_ptr<dao::Recordset> rows = OpenDynaset(database, sql);

    for (int16_t a = 1; a <= situation_count; ++a) {
      FindSituationMatches(*rows, "[CodeSituation] = " + CodeText(situations[a]), matches);
    }
    for (int16_t b = 1; b <= intention_count; ++b) {
      FindIntentionMatches(*rows, "[CodeIntention] = " + CodeText(intentions[b]), matches);
    }
  }

  WriteAnyMatches(matches);
}

}  // namespace quillow

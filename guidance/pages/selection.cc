// The selection page of goalPick: the methods ticked on the method list, and
// in a form posted to matchPick the situations and intentions of their
// contexts, the choice between "Or" and "And", and the chosen codes.
#include "guidance/pages/selection.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "gateway/form_fields.h"
#include "gateway/response.h"
#include "guidance/pages/page_frame.h"
#include "guidance/pages/pages.h"
#include "guidance/queries/query.h"
#include "guidance/site_config.h"
#include "platform/errors.h"
#include "platform/value.h"

namespace quillow {
namespace {

// The texts in which the two option writers differ.
struct OptionQuery {
  const char* select;    // the names and their table
  const char* where;     // the code column tested
  const char* subquery;  // the code column of Contexte
  const char* group_by;
  const char* name_field;
  const char* no_row_line;
};

constexpr OptionQuery kSituationOptions = {
    "Select distinctrow DescriptionFormelle From Situation ",
    "Where CodeSituation In ",
    "(Select codeSituation from ",
    " Group By DescriptionFormelle",
    "DescriptionFormelle",
    "Il n'y a aucune situation pour cette methode",
};

constexpr OptionQuery kIntentionOptions = {
    "Select distinctrow NameIntention From Intention ",
    "Where CodeIntention In ",
    "(Select codeIntention from ",
    " Group By NameIntention",
    "NameIntention",
    "Il n'y a aucune intention pour cette methode",
};

// The names an option writer reads, slots from 1. The page once held 100
// slots, and rows past the 100th then vanished from the selection without a
// word; the list now grows with the rows, so every name is offered. A slot
// that nothing filled holds the empty text.
class NameSlots {
 public:
  std::string& operator[](int32_t index) {
    if (index < 0) Raise(kSubscriptOutOfRange);
    if (static_cast<std::size_t>(index) >= slots_.size()) slots_.resize(index + 1);
    return slots_[index];
  }

 private:
  std::vector<std::string> slots_;
};

void WriteOptions(const OptionQuery& query, int16_t count, const MethodCodeList& codes) {
  SkippingTrap trap;
  NameSlots shown;      // blanked by the de-duplication
  NameSlots reference;  // an unchanged copy
  // Rows read for all chosen methods together (beyond 16 bits, since the
  // lists now grow).
  int32_t n = 0;

  dao::Database database = OpenGuidanceDatabase();

  const int16_t method_count = count;
  for (int16_t j = 1; j <= method_count; ++j) {
    std::string sql;
    trap.Run([&] {
      sql = std::string(query.select) + query.where + query.subquery +
            " Contexte, MethodSet, Methode" +
            " where((Contexte.CodeContexte = MethodSet.ContextId)" +
            " And (MethodSet.MethodId = Methode.CodeMethode)" +
            " And (Methode.CodeMethode =" + CodeText(codes[j]) + ")))" + query.group_by;
    });
    std::unique_ptr<dao::Recordset> rows;
    trap.Run([&] { rows = OpenDynaset(database, sql); });
    // A query that failed once the trap is armed adds neither options nor a
    // no-row line.
    if (!rows) continue;

    if (rows->RecordCount() == 0) {
      trap.Run([&] { EmitLine(query.no_row_line); });
    } else {
      trap.Arm();
      while (!rows->Eof()) {
        Resume([&] { n = n + 1; });
        ResumeFieldText(shown, n, *rows, query.name_field);
        ResumeFieldText(reference, n, *rows, query.name_field);
        Resume([&] { rows->MoveNext(); });
      }
    }
  }

  // Of several equal names only the last one keeps its text: a shown name
  // that some later reference slot holds is blanked. Walking back from the
  // last row with the set of names met further down keeps this one pass over
  // thousands of rows.
  std::unordered_set<std::string> later;
  for (int32_t j = n; j >= 1; --j) {
    if (later.count(shown[j]) != 0) shown[j] = "";
    later.insert(reference[j]);
  }

  for (int32_t j = 1; j <= n; ++j) {
    trap.Run([&] {
      if (shown[j] != "") EmitLine("<option>" + shown[j]);
    });
  }
}

}  // namespace

void BrowseSituationsIntentions() {
  MethodCodeList chosen;

  ReadSiteConfig();

  EmitPageHead();

  const int16_t count = ReadMethodChoices(chosen);

  if (count == 0) {
    WriteNoMethodChosen();
    return;
  }

  if (HasStaticMethod(count, chosen) == 1) {
    // The static method is described by a page outside the system.
    EmitLine("<Script language=\"VBScript\">");
    EmitLine("<!--");
    EmitLine("location.href = \"/VoraProjWeb/methVora.htm\"");
    EmitLine("-->");
    EmitLine("</script>");
    return;
  }

  const std::string chosen_codes = JoinMethodCodes(chosen, count);

  WriteSelectionForm(
      chosen_codes, [&] { WriteSituationOptions(count, chosen); },
      [&] { WriteIntentionOptions(count, chosen); });
}

void WriteNoMethodChosen() {
  // Neither this page nor the next one closes its tags.
  EmitLine("vous n'avez choisi aucune méthode");
}

void WriteSelectionForm(const std::string& chosen_codes,
                        const std::function<void()>& write_situation_options,
                        const std::function<void()>& write_intention_options) {
  EmitLine(std::string("<FORM METHOD=\"POST\"") + "TARGET=\"contexte\"" + "ACTION=\"" +
           SiteConfig.ActionBase + "/matchPick.exe\">");
  EmitLine(std::string("<H3>") + "Select your Situation(s)" + "</H3>");
  EmitLine("<br>");
  EmitLine("<select name=\"sitList\" MULTIPLE>");
  write_situation_options();
  EmitLine("</select>");
  EmitLine("<br>");
  EmitLine("<br><br>");
  EmitLine(std::string("<INPUT TYPE= \"radio\" NAME=\"OR_AND\" ") + "VALUE=\"Or\" CHECKED>");
  EmitLine("OR");
  EmitLine(std::string("<INPUT TYPE= \"radio\" NAME=\"OR_AND\" ") + "VALUE=\"And\">");
  EmitLine("AND<br>");
  EmitLine(std::string("<h3>") + "Select your Intention(s)" + "</h3>");
  EmitLine("<br>");
  EmitLine("<select name=\"goalPick\" MULTIPLE>");
  write_intention_options();
  EmitLine("</select>");
  EmitLine("<br><br>");
  EmitLine(std::string("<INPUT TYPE=\"hidden\" Name=\"ChaineMeth\" ") + "Value = \"" +
           chosen_codes + "\">");
  EmitLine("<INPUT TYPE=\"submit\" Value=\"Submit your selection\">");
  EmitLine("<INPUT TYPE=\"reset\" Value=\"Cancel your selection\">");
  EmitLine("</form>");
  EmitLine("</BODY></HTML>");
}

int16_t ReadMethodChoices(MethodCodeList& codes) {
  int16_t count = 0;
  try {
    for (int64_t k = 0;; ++k) {
      const std::string key = k == 0 ? std::string("methods") : "methods_" + NumberText(k);
      // The end of the repetition, found without the lookup's error.
      if (!HasFormField(key)) break;
      const std::string value = GetFormFieldValue(key);
      const int16_t code = TextToCode(value);
      count = count + 1;
      codes[count] = code;
    }
  } catch (const RuntimeError&) {
    // The end of the repetition, a value that is no code, or a 21st store:
    // the codes read so far are the choice.
  }
  return count;
}

int16_t HasStaticMethod(int16_t count, const MethodCodeList& codes) {
  for (int16_t i = 1; i <= count; ++i) {
    if (codes[i] == StaticMethodCode) return 1;
  }
  return 0;
}

std::string JoinMethodCodes(const MethodCodeList& codes, int16_t count) {
  std::string text;
  for (int16_t i = 1; i <= count; ++i) text = text + ";" + CodeText(codes[i]);
  text = text + ";";
  return text;
}

void WriteSituationOptions(int16_t count, const MethodCodeList& codes) {
  WriteOptions(kSituationOptions, count, codes);
}

void WriteIntentionOptions(int16_t count, const MethodCodeList& codes) {
  WriteOptions(kIntentionOptions, count, codes);
}

}  // namespace quillow

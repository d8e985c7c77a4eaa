// The page of a context: the description of the context, then by its Type the
// action to perform (posted to actStep), the alternatives of a choice (posted
// to forkStep) or the components of a plan (posted to schemeStep). Every line
// is one EmitLine call, in the order the page shows it; texts from the
// database go into the page as they are, markup included.
#include "guidance/pages/context_page.h"

#include <string>

#include "gateway/form_fields.h"
#include "gateway/response.h"
#include "guidance/lists.h"
#include "guidance/pages/page_frame.h"
#include "guidance/pages/pages.h"
#include "guidance/queries/components.h"
#include "guidance/queries/query.h"
#include "guidance/queries/records.h"
#include "guidance/site_config.h"
#include "platform/errors.h"
#include "platform/value.h"

namespace quillow {

// --- The context form protocol ---

std::string ContextFormLine(std::string_view program_piece) {
  return std::string(R"(<FORM METHOD="POST")") + R"(Name="MyForm")" + R"(TARGET="contexte")" +
         R"(ACTION=")" + SiteConfig.ActionBase + std::string(program_piece);
}

std::string HidCxtLine(int16_t code) {
  return std::string(R"(<INPUT TYPE="hidden" NAME="HidCxt")") + R"(Value=")" + CodeText(code) +
         R"(">)";
}

std::string RadioLine(std::string_view radio_piece, int16_t code) {
  return std::string(radio_piece) + R"(VALUE=")" + CodeText(code) + R"(">)";
}

std::string ExamplesLinkLine(int16_t code) {
  return std::string(R"(<A HREF=")") + SiteConfig.ActionBase + "/sampleStep.exe" + "?" +
         CodeText(code) + R"(")" + R"( TARGET="contexte">)" + "<B>Examples</B>";
}

void EmitSubmitRoutine(std::string_view control, std::string_view word) {
  EmitLine("Sub " + std::string(control) + "_OnClick()");
  EmitLine(R"( document.MyForm.HidVar.Value = ")" + std::string(word) + R"(")");
  EmitLine(" document.MyForm.submit");
  EmitLine("End Sub");
}

// --- The page routines of entryStep and followStep ---

void BrowseChosenContext() {
  ReadSiteConfig();
  const std::string value = GetFormFieldValue("EntryStep");
  const int16_t code = TextToCode(value);
  BrowseContext(code);
}

void BrowseChosenNextStep() {
  ReadSiteConfig();
  const std::string value = GetFormFieldValue("NextStep");
  const int16_t code = TextToCode(value);
  BrowseContext(code);
}

// --- The page of a context ---

void BrowseContext(int16_t code) {
  const ContextResult context = GetContext(code);
  const ContextRecord& record = context.Record;
  WriteContextHeader(record);
  // One line for each row the context, its intention or its situation lacks.
  for (int line = 1; line <= context.OwedLines; ++line) EmitLine(kNoRowLine);
  if (record.Type == "Executable") {
    ShowExecutableContext(record);
  } else if (record.Type == "Plan") {
    ShowPlanContext(record);
  } else if (record.Type == "Choice") {
    ShowChoiceContext(record);
  }
  // Any other Type: the page ends here, without closing tags.
}

void GoToContext(int16_t code) { BrowseContext(code); }

void WriteContextHeader(const ContextRecord& record) {
  EmitPageHead("Current Context", R"(<BODY bgcolor="#FFFFFF">)");
  // The colour stands with its number sign on the name, the intention and the
  // situation, and without it on the type, the objective and the motivation.
  EmitLine("<p> <b> Name </b>     : " + std::string(R"(<font color="#80000FF">)") + record.Nom +
           "</font></p>");
  EmitLine("<p> <b> Type </b>     : " + std::string(R"(<font color="80000FF">)") + record.Type +
           "</font></p>");
  EmitLine("<p> <b> Objective </b>: " + std::string(R"(<font color="80000FF">)") + record.Objectif +
           "</font></p>");
  EmitLine("<p><b>  Motivation</b>  : " + std::string(R"(<font color="80000FF">)") +
           record.Motivation + "</font></p>");
  EmitLine("<b>  Condition of Application </b>:");
  EmitLine("<br>");
  EmitLine("The INTENTION you have in mind is " + std::string(R"(<font color="#80000FF">)") +
           record.Intention.Verbe + "</font>");
  EmitLine("<br>");
  EmitLine("The SITUATION you are faced to is : " + std::string(R"(<font color="#80000FF">)") +
           record.Situation.DescriptionFormelle + "</font>");
  EmitLine("<br><br>");
}

void ShowExecutableContext(const ContextRecord& record) {
  EmitLine("<b>You have to perform the following action : </b>");
  EmitLine("<br>");
  EmitLine(R"(<font color="#FF0000">)" + record.Guidelines + "</font>");
  EmitLine("<Br><Br>");
  EmitLine(ExamplesLinkLine(record.CodeContexte));
  EmitLine(ContextFormLine(kActStepPiece));
  EmitLine(kHidVarLine);
  EmitLine(HidCxtLine(record.CodeContexte));
  EmitLine(R"(<INPUT TYPE="button" NAME="cmdDescGraph")"
           R"(Value="Global View on Your Action ">)");
  EmitFormEndAndScript(false, [] {
    EmitLine("Sub cmdNext_OnClick()");
    // The word lines of this page have no leading blank and one trailing blank.
    EmitLine(R"(document.MyForm.HidVar.Value ="Next" )");
    EmitLine(" document.MyForm.submit");
    EmitLine("End Sub");
    EmitLine("Sub cmdDescGraph_OnClick()");
    EmitLine(R"(document.MyForm.HidVar.Value ="GlobalV" )");
    EmitLine(" document.MyForm.submit");
    EmitLine("End Sub");
  });
}

namespace {

// The buttons of a choice or plan page: the help or overview button with its
// word, and the execute button.
struct ListPageButtons {
  const char* overview_button;
  const char* overview_control;
  const char* overview_word;
  const char* execute_button;
};

constexpr ListPageButtons kChoiceButtons = {
    R"(<INPUT TYPE="button" NAME="cmdHowTo")"
    R"(Value="Get Help On How to Make Your Choice ">)",
    "cmdHowTo",
    "HowTo",
    R"(<INPUT TYPE="button" NAME="cmdExecute")"
    R"(Value="Execute Selected Alternative ">)",
};

constexpr ListPageButtons kPlanButtons = {
    R"(<INPUT TYPE="button" NAME="cmdGlobalV")"
    R"(Value="Global View On The Plan ">)",
    "cmdGlobalV",
    "GlobalV",
    R"(<INPUT TYPE="button" NAME="cmdExecute")"
    R"(Value="Execute Selected Component ">)",
};

// The end of a choice or plan page after its list: the hidden fields, the
// Examples link, the buttons (execute only when the list has an entry) and
// the end of the form with the routines of the buttons and of cmdNext.
void EmitListPageEnd(int16_t code, const ListPageButtons& buttons, bool can_execute) {
  EmitLine(kHidVarLine);
  EmitLine(HidCxtLine(code));
  EmitLine("<br>");
  EmitLine(ExamplesLinkLine(code));
  EmitLine("<br><br>");
  EmitLine(buttons.overview_button);
  if (can_execute) EmitLine(buttons.execute_button);
  EmitFormEndAndScript(true, [&] {
    EmitSubmitRoutine(buttons.overview_control, buttons.overview_word);
    // Written also when the execute button is not.
    EmitSubmitRoutine("cmdExecute", "Execute");
    EmitSubmitRoutine("cmdNext", "Next");
  });
}

}  // namespace

void ShowChoiceContext(const ContextRecord& record) {
  CodeList codes;
  NameList names;
  const int16_t n = GetAssociates(record.CodeContexte, codes, names);
  EmitLine("<b>Guideline :" + record.Guidelines + "</b>");
  EmitLine(ContextFormLine(kForkStepPiece));
  // More than MaxListEntries alternatives fail here at entry 101.
  for (int i = 1; i <= n; ++i) EmitAlternativeRadio(codes[i], names[i]);
  EmitListPageEnd(record.CodeContexte, kChoiceButtons, n != 0);
}

void ShowPlanContext(const ContextRecord& record) {
  CodeList start_codes;
  NameList start_names;
  const int16_t s = GetStarts(record.CodeContexte, start_codes, start_names);
  CodeList other_codes;
  NameList other_names;
  const int16_t c = GetNonStartAssociates(record.CodeContexte, other_codes, other_names);
  EmitLine("<b>Guideline : " + record.Guidelines + "</b>");
  EmitLine(ContextFormLine(kSchemeStepPiece));
  EmitComponentRadios(start_codes, start_names, s, other_codes, other_names, c);
  EmitListPageEnd(record.CodeContexte, kPlanButtons, s != 0 || c != 0);
}

// --- The pieces the context pages and their second pages share ---

void EmitAlternativeRadio(int16_t code, const std::string& name) {
  EmitLine(RadioLine(kAlternativesRadioPiece, code));
  EmitLine(R"(<font color="#FF0000">)" + name + "</font>");
  EmitLine("<br>");
}

void EmitComponentRadios(const CodeList& start_codes, const NameList& start_names, int16_t starts,
                         const CodeList& other_codes, const NameList& other_names, int16_t others) {
  // Both sets share the radio name Components: one component of either can be chosen.
  for (int i = 1; i <= starts; ++i) {
    EmitLine(RadioLine(kComponentsRadioPiece, start_codes[i]));
    EmitLine(R"(<font color="#FF0000">)" + start_names[i] + "</b></font>");
    EmitLine("<br>");
  }
  for (int i = 1; i <= others; ++i) {
    EmitLine(RadioLine(kComponentsRadioPiece, other_codes[i]));
    EmitLine(R"(<font color="#0080FF">)" + other_names[i] + "</font>");
    EmitLine("<br>");
  }
}

void EmitFormEndAndScript(bool spaced, const std::function<void()>& write_routines) {
  EmitLine("</Form>");
  if (spaced) EmitLine("<br><br><br>");
  EmitLine(R"(<Script language="VBScript">)");
  EmitLine("<!--");
  write_routines();
  EmitLine("-->");
  EmitLine("</script>");
  EmitLine("</BODY></HTML>");
}

// --- The picture of a context ---

std::string GetContextImageUrl(int16_t code) {
  dao::Database database = OpenGuidanceDatabase();
  const std::unique_ptr<dao::Recordset> records = OpenDynaset(
      database, "select GraphContexte from Contexte where CodeContexte = " + CodeText(code));
  std::string name;
  if (records->RecordCount() != 0) {
    // A Null or unreadable picture name leaves the name empty.
    ResumeFieldText(name, *records, "GraphContexte");
  } else {
    EmitLine(kNoRowLine);
  }
  // The folder address is a URL, yet the file name joins it with a backslash.
  return SiteConfig.ContextImageBase + "\\" + name;
}

}  // namespace quillow

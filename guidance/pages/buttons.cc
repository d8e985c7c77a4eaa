// The button programs of the context pages and their second pages. Each
// handler reads the two hidden fields of MyForm, converts the context code
// before it looks at the word, and lets the first equal word act; a word it
// does not answer leaves the response file empty.
#include "guidance/pages/buttons.h"

#include <string>

#include "gateway/form_fields.h"
#include "gateway/response.h"
#include "guidance/lists.h"
#include "guidance/pages/context_page.h"
#include "guidance/pages/next_steps.h"
#include "guidance/pages/page_frame.h"
#include "guidance/pages/pages.h"
#include "guidance/queries/components.h"
#include "guidance/site_config.h"
#include "platform/value.h"

namespace quillow {
namespace {

// What sets the three second pages apart; every other line they share.
struct SecondPage {
  const char* title_piece;
  const char* program_piece;
  const char* back_caption_piece;
  const char* execute_caption_piece;  // nullptr on the page without an execute button
  const char* routine_control;        // the button routine after cmdBack's
  const char* routine_word;
};

constexpr SecondPage kActionGlobalView = {
    R"(size="5"><u>Global View On Your Action </u></font></p>)",
    kForkStepPiece,
    R"(Value="Go Back to the Previous Page ">)",
    nullptr,
    "cmdNext",
    "Next",
};

constexpr SecondPage kChoiceHelp = {
    R"(size="5"><u>Help On How To Make Your Choice </u></font></p>)",
    kForkStepPiece,
    R"(Value="Go Back to the Previous Page ">)",
    R"(Value="Execute Selected Alternative ">)",
    "cmdExecute",
    "Execute",
};

constexpr SecondPage kPlanGlobalView = {
    R"(size="5"><u>Global View On Your Plan</u></font></p>)",
    kSchemeStepPiece,
    R"(Value="Go Back To The Previews Page ">)",
    R"(Value="Execute Selected Component ">)",
    "cmdExecute",
    "Execute",
};

// Writes a whole second page; write_list writes its list lines, and the
// execute button stands only when the page has one and execute_button holds.
template <class ListWriter>
void WriteSecondPage(int16_t code, const SecondPage& page, bool execute_button,
                     ListWriter write_list) {
  EmitPageHead("Current Context", R"(<BODY bgcolor="#FFFFFF">)");
  EmitLine(std::string(R"(<p align="center"><font color="#0000FF" )") + page.title_piece);
  // Asked for only now: for a context without a row, the picture query's own
  // no-row line stands between the title and the picture.
  const std::string image_url = GetContextImageUrl(code);
  EmitLine(R"(<IMG SRC=")" + image_url + R"(">)");
  EmitLine(ContextFormLine(page.program_piece));
  write_list();
  EmitLine(ExamplesLinkLine(code));
  EmitLine("<br>");
  EmitLine(kHidVarLine);
  EmitLine(HidCxtLine(code));
  EmitLine("<br>");
  EmitLine(std::string(R"(<INPUT TYPE="button" NAME="cmdBack")") + page.back_caption_piece);
  if (page.execute_caption_piece != nullptr && execute_button) {
    EmitLine(std::string(R"(<INPUT TYPE="button" NAME="cmdExecute")") + page.execute_caption_piece);
  }
  EmitFormEndAndScript(true, [&] {
    EmitLine("Sub cmdBack_OnClick()");
    EmitLine("history.back");
    EmitLine("End Sub");
    EmitSubmitRoutine(page.routine_control, page.routine_word);
  });
}

}  // namespace

// --- The page routines of actStep, schemeStep and forkStep ---

void HandleExecutableButtons() {
  ReadSiteConfig();
  const std::string context_text = GetFormFieldValue("HidCxt");
  const std::string word = GetFormFieldValue("HidVar");
  const int16_t code = TextToCode(context_text);
  if (word == "GlobalV") {
    ShowActionGlobalView(code);
  } else if (word == "Next") {
    BrowseNextStep(code);
  }
}

void HandlePlanButtons() {
  ReadSiteConfig();
  const std::string word = GetFormFieldValue("HidVar");
  const std::string context_text = GetFormFieldValue("HidCxt");
  const int16_t code = TextToCode(context_text);
  if (word == "GlobalV") {
    ShowOverview(code, "Plan");
  } else if (word == "Execute") {
    // No component chosen: the browser sends no Components field.
    BrowseContext(TextToCode(GetFormFieldValue("Components")));
  } else if (word == "Next") {
    BrowseNextStep(code);
  }
}

void HandleChoiceButtons() {
  ReadSiteConfig();
  const std::string word = GetFormFieldValue("HidVar");
  const std::string context_text = GetFormFieldValue("HidCxt");
  const int16_t code = TextToCode(context_text);
  if (word == "HowTo") {
    ShowOverview(code, "Choice");
  } else if (word == "Execute") {
    // No alternative chosen: the browser sends no Alternatives field.
    BrowseContext(TextToCode(GetFormFieldValue("Alternatives")));
  } else if (word == "Next") {
    BrowseNextStep(code);
  }
}

// --- The second pages ---

void ShowOverview(int16_t code, std::string_view kind) {
  if (kind == "Plan") {
    ShowPlanGlobalView(code);
  } else if (kind == "Choice") {
    ShowChoiceHelp(code);
  }
}

void ShowActionGlobalView(int16_t code) {
  WriteSecondPage(code, kActionGlobalView, false, [] {});
}

void ShowChoiceHelp(int16_t code) {
  CodeList codes;
  NameList names;
  NameList arguments;
  // Each alternative comes with the argument of its own association; one
  // without an argument shows the label with nothing after the colon.
  const int16_t count = GetAlternativesWithArguments(code, codes, names, arguments);
  WriteSecondPage(code, kChoiceHelp, count != 0, [&] {
    for (int i = 1; i <= count; ++i) {
      EmitAlternativeRadio(codes[i], names[i]);
      EmitLine(std::string(R"(<font color="#008000"> )") +
               "Argument for this alternative :" + arguments[i] + "</font>");
      EmitLine("<br>");
    }
  });
}

void ShowPlanGlobalView(int16_t code) {
  CodeList start_codes;
  NameList start_names;
  const int16_t starts = GetStarts(code, start_codes, start_names);
  CodeList other_codes;
  NameList other_names;
  const int16_t others = GetNonStartAssociates(code, other_codes, other_names);
  WriteSecondPage(code, kPlanGlobalView, starts != 0 || others != 0, [&] {
    EmitComponentRadios(start_codes, start_names, starts, other_codes, other_names, others);
  });
}

}  // namespace quillow

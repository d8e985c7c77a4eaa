// The next steps of a carried-out context: found through its father in the
// associations of the guidance database, then offered as a list page, a
// single-step page, the page of a Flow context itself, or answered by sending
// the frame back to the method list.
#include "guidance/pages/next_steps.h"

#include <memory>
#include <string>
#include <string_view>

#include "gateway/response.h"
#include "guidance/pages/context_page.h"
#include "guidance/pages/page_frame.h"
#include "guidance/queries/query.h"
#include "guidance/queries/records.h"
#include "guidance/queries/succession.h"
#include "guidance/site_config.h"
#include "platform/errors.h"
#include "platform/notice.h"
#include "platform/value.h"

namespace quillow {
namespace {

// No real process model nests choices this deep: a climb past this many
// choice fathers can only go round a cycle of Father associations.
constexpr int kMaxChoiceFathers = 64;

// The first line of both step pages: the component just carried out and its plan.
std::string ExecutedComponentSentence(const NamesPair& names) {
  return std::string("<font size=2 color=\"#000000\" >") +
         "You have just executed the component  " + "</font>" +
         "<font size=4 color ==\"#0000FF\">" + names[2] + "</font>" +
         "<font size=2 color=\"#000000\" >" + " of the plan " + "</font>" +
         "<font size=4 color ==\"#0000FF\">" + names[1] + " .</font><br>" +
         "<font size=2 color=\"#000000\" >" +
         "Now let's see the following next possible step(s) :" + "</font>";
}

std::string FollowStepFormLine() {
  return std::string("<FORM METHOD=\"POST\"") + "TARGET=\"contexte\"" + "ACTION=\"" +
         SiteConfig.ActionBase + "/followStep.exe\">";
}

std::string NextStepRadioLine(int16_t code) {
  return std::string("<INPUT TYPE=\"radio\" NAME=\"NextStep\" ") + "VALUE=\"" + CodeText(code) +
         "\">";
}

int16_t FindNextStepsFrom(int16_t code, int16_t& executed_context, CodeList& steps,
                          int16_t first_code, int choice_fathers) {
  int16_t result = 0;
  const int16_t father = GetFather(code);
  if (father == -1 || father == FlowRootContext) {
    // A context of the top-level flow: its one next step is its Flow successor.
    steps[1] = GetFlowSuccessor(code);
    executed_context = code;
    if (steps[1] != -1) result = 1;
  } else if (GetContextType(father) != "Choice") {
    result = GetNextAssociates(code, father, steps);
    executed_context = code;
  } else {
    // An alternative continues where the choice that offered it continues.
    if (choice_fathers == kMaxChoiceFathers) {
      Raise(kNextStepDepthError, "Next steps: the fathers of context " + CodeText(first_code) +
                                     " form a cycle through choices");
    }
    result = FindNextStepsFrom(father, executed_context, steps, first_code, choice_fathers + 1);
  }
  return result;
}

}  // namespace

int16_t FindNextSteps(int16_t code, int16_t& executed_context, CodeList& steps) {
  return FindNextStepsFrom(code, executed_context, steps, code, 0);
}

void BrowseNextStep(int16_t code) {
  CodeList steps;
  int16_t executed_context = 0;
  const int16_t n = FindNextSteps(code, executed_context, steps);
  if (n == 0) {
    ShowNotice(" BrowseNextStep: Aucun suivant n'a été trouvé pour" + CodeText(code));
    RedirectToMethodList();
  } else if (n == 1) {
    ShowSingleNextStep(steps[1], executed_context);
  } else if (n >= 2) {
    ShowNextSteps(n, executed_context, steps);
  }
}

void RedirectToMethodList() {
  EmitPageHead();
  EmitLine("<Script language=\"VBScript\">");
  EmitLine("<!--");
  EmitLine("location.href = \"" + SiteConfig.ActionBase + "/wayPick.exe\"");
  EmitLine("-->");
  EmitLine("</script>");
  EmitLine("</BODY></HTML>");
}

void ShowSingleNextStep(int16_t next_code, int16_t executed_context) {
  // With the step's row found, every failing statement from there to the end
  // is skipped; without it, errors still reach the gateway.
  SkippingTrap trap;
  auto emit = [&trap](const std::string& line) { trap.Run([&] { EmitLine(line); }); };

  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, std::string("SELECT * FROM ") + " Contexte" +
                                " WHERE CodeContexte =" + CodeText(next_code));
  std::string label;
  int16_t row_code = 0;
  std::string category;
  if (records->RecordCount() == 0) {
    ShowNotice("l'unique suivant n'a pas été trouvé<<<<<");
  } else {
    trap.Arm();
    trap.Run([&] { label = ToText(records->Fields("Nom").Value); });
    trap.Run([&] { row_code = ToCode(records->Fields("CodeContexte").Value); });
    trap.Run([&] { category = ToText(records->Fields("Category").Value); });
  }

  if (category == "Flow") {
    trap.Run([&] { GoToContext(next_code); });
    return;
  }

  // The next step is the plan that holds the executed context. A test that
  // fails while errors are skipped goes on into its branch.
  bool end_of_plan = true;
  trap.Run([&] { end_of_plan = row_code == GetChildOwner(executed_context); });
  if (end_of_plan) label = "End Of The Plan";
  NamesPair names;
  trap.Run([&] { GetPlanAndContextNames(executed_context, names); });

  emit("Content-type: text/html");
  emit("");
  emit("<HTML><HEAD><TITLE>");
  emit("Current Context");
  emit("</TITLE></HEAD>");
  emit("<BODY>");
  emit(ExecutedComponentSentence(names));
  emit("<br><br>");
  emit(FollowStepFormLine());
  emit(NextStepRadioLine(next_code));
  emit("<font size=2>" + label + "</font>");
  emit("<br>");
  emit("<br>");
  emit("<INPUT TYPE=\"submit\" Value=\"Submit your selection\">");
  emit("<INPUT TYPE=\"reset\" Value=\"Cancel your selection\">");
  emit("</form>");
  emit("</BODY></HTML>");
}

void ShowNextSteps(int16_t count, int16_t executed_context, const CodeList& steps) {
  EmitPageHead();

  // Once the first step's record set is open, every failing statement to the
  // end of the page is skipped: a step past the last slot of the list loses
  // the lines built from it and keeps only its two "<br>" lines.
  SkippingTrap trap;

  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records;
  NameList labels;
  NameList arguments;
  int16_t row_code = 0;
  for (int i = 1; i <= count; ++i) {
    trap.Run([&] {
      records = OpenDynaset(database, std::string("SELECT * FROM") + " Contexte" +
                                          " WHERE CodeContexte =" + CodeText(steps[i]));
    });
    trap.Arm();
    // A step without a row keeps the code read for the step before it.
    trap.Run([&] { row_code = ToCode(records->Fields("CodeContexte").Value); });
    bool end_of_plan = true;
    trap.Run([&] { end_of_plan = row_code == GetChildOwner(executed_context); });
    if (end_of_plan) {
      trap.Run([&] { labels[i] = "End of the Plan"; });
    } else {
      trap.Run([&] { labels[i] = ToText(records->Fields("Nom").Value); });
    }
  }

  // The argument of any association from the executed context to each step.
  for (int i = 1; i <= count; ++i) {
    trap.Run([&] {
      records = OpenDynaset(
          database, std::string("SELECT * FROM ") + " Argument, Associés " +
                        "Where((Argument.CodeArgument = Associés.CodeArgument )" +
                        " And (Associés.CodeContexte = " + CodeText(executed_context) + ")" +
                        " And (Associés.CodeAssocie = " + CodeText(steps[i]) + "))");
    });
    trap.Run([&] { arguments[i] = ToText(records->Fields("Argument").Value); });
  }

  NamesPair names;
  trap.Run([&] { GetPlanAndContextNames(executed_context, names); });

  trap.Run([&] { EmitLine(ExecutedComponentSentence(names)); });
  trap.Run([&] { EmitLine(FollowStepFormLine()); });
  for (int i = 1; i <= count; ++i) {
    trap.Run([&] { EmitLine(NextStepRadioLine(steps[i])); });
    trap.Run([&] { EmitLine("<font size=2>" + labels[i] + "</font>"); });
    trap.Run([&] { EmitLine("<br>"); });
    trap.Run([&] { EmitLine("<font color=\"#008000\" > " + arguments[i] + "</font>"); });
    trap.Run([&] { EmitLine("<br>"); });
  }
  trap.Run([&] { EmitLine("<br>"); });
  trap.Run([&] { EmitLine("<br>"); });
  trap.Run([&] { EmitLine("<INPUT TYPE=\"submit\" Value=\"Submit your selection\">"); });
  trap.Run([&] { EmitLine("<INPUT TYPE=\"reset\" Value=\"Cancel your selection\">"); });
  trap.Run([&] { EmitLine("</form>"); });
  trap.Run([&] { EmitLine("</BODY></HTML>"); });
}

void ShowNoNextStepPage() {
  EmitPageHead();
  EmitLine(std::string("<p><font size=7>") + "This Context does not have any Next steps. <br>" +
           "Please Go back to the list of Activable Contexts" + "</font></p>");
  EmitLine("Location: file://C:\\Windows\\Temporary Internet Files\\Cache2\\goalPick.htm");
  EmitLine("</BODY></HTML>");
}

}  // namespace quillow

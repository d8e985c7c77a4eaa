// The situation, intention and guideline pages of a context.
#include "guidance/pages/description_pages.h"

#include <memory>
#include <string>

#include "gateway/request.h"
#include "gateway/response.h"
#include "guidance/lists.h"
#include "guidance/pages/page_frame.h"
#include "guidance/queries/query.h"
#include "guidance/queries/records.h"
#include "guidance/site_config.h"
#include "platform/errors.h"
#include "platform/notice.h"
#include "platform/value.h"

namespace quillow {
namespace {

// Writes kNoRowLine once per owed line, so the lines a context lookup owes appear right after the
// page head. Zero or a negative count writes nothing.
void WriteOwedLines(int16_t owed) {
  for (int16_t i = 0; i < owed; ++i) EmitLine(kNoRowLine);
}

// The back button, outside any form, its routine and the end of the page.
void WriteBackButtonAndEnd() {
  // Closes every description page: after these lines the body and document are ended, so callers
  // write nothing more. The button calls history.back through client script, so it needs no form
  // around it.
  EmitLine(std::string("<INPUT TYPE=\"button\" NAME=\"cmdBack\"") +
           "Value=\"Go Back To The Previews Page \">");
  EmitLine("<Script language=\"VBScript\">");
  EmitLine("<!--");
  EmitLine("Sub cmdBack_OnClick()");
  EmitLine("history.back");
  EmitLine("End Sub");
  EmitLine("-->");
  EmitLine("</script>");
  EmitLine("</BODY></HTML>");
}

}  // namespace

// The context lookup yields the situation code and the count of no-row lines it owes. Both pass to
// ShowSituationPage, which writes the page head before paying them.
void BrowseSituation() {
  ReadSiteConfig();
  const int16_t code = TextToCode(Request.QueryString);
  const ContextResult context = GetContext(code);
  ShowSituationPage(context.Record.CodeSituation, context.OwedLines);
}

// Same sequence as BrowseSituation, but it passes on the context's intention code.
void BrowseIntention() {
  ReadSiteConfig();
  const int16_t code = TextToCode(Request.QueryString);
  const ContextResult context = GetContext(code);
  ShowIntentionPage(context.Record.CodeIntention, context.OwedLines);
}

// The order matters: first the head, then the owed lines, then this page's own lookup, whose
// missing row adds one more no-row line before the heading.
void ShowSituationPage(int16_t situation_code, int16_t owed) {
  EmitPageHead();
  WriteOwedLines(owed);
  const SituationResult situation = GetSituation(situation_code);
  // A missing situation does not stop the page; the heading and the record's description, as
  // returned, are still written.
  if (!situation.Found) EmitLine(kNoRowLine);
  EmitLine(std::string("<p align=\"center\"><font color=\"#0000FF\" ") +
           "size=\"4\"><u>You are faced whith the following situation :</u></font></p>");
  EmitLine("<font size=\"3\">" + situation.Record.DescriptionInformelle + "</font>");
  EmitLine("<br><br>");
  // This is a second query, separate from GetSituation. With no row it writes its own no-row line
  // before the IMG tag, and the address ends in the bare backslash.
  const std::string url = GetSituationImageUrl(situation_code);
  EmitLine("<IMG SRC=\"" + url + "\">");
  EmitLine("<br><br><br>");
  WriteBackButtonAndEnd();
}

// Like ShowSituationPage, but without the picture and its query.
void ShowIntentionPage(int16_t intention_code, int16_t owed) {
  EmitPageHead();
  WriteOwedLines(owed);
  const IntentionResult intention = GetIntention(intention_code);
  if (!intention.Found) EmitLine(kNoRowLine);
  EmitLine(std::string("<p align=\"center\"><font color=\"#0000FF\" ") +
           "size=\"4\"><u>The Intention you plan to perform is:</u></font></p>");
  EmitLine("<font size=\"3\">" + intention.Record.DescriptionInformelleI + "</font>");
  EmitLine("<br><br><br>");
  WriteBackButtonAndEnd();
}

std::string GetSituationImageUrl(int16_t situation_code) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, "select GraphSituation from Situation where CodeSituation = " +
                                CodeText(situation_code));
  std::string file_name;
  if (records->RecordCount() != 0) {
    // A Null file name leaves the name empty.
    ResumeFieldText(file_name, *records, "GraphSituation");
  } else {
    EmitLine(kNoRowLine);
  }
  // Example: with SituationImageBase "pics" and file name "a.gif" the address is "pics\a.gif";
  // with no row or a Null name it is "pics\".
  return SiteConfig.SituationImageBase + "\\" + file_name;
}

// Unlike the other pages it takes the code directly and reads no site configuration itself. It
// ends with a bare "</body>" instead of the back button.
void BrowseGuideLine(int16_t context_code) {
  EmitPageHead();
  EmitLine(" ");
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, std::string("SELECT Guidelines FROM") + " Contexte" +
                                " Where CodeContexte = " + CodeText(context_code));
  if (records->RecordCount() != 0) {
    // From here to the end of the page every failing statement is skipped: a
    // Null guideline writes no line.
    Resume([&] { EmitLine(FieldText(*records, "Guidelines")); });
    Resume([] { EmitLine("</body>"); });
  } else {
    // The notice goes to the server, not to the page, so the visitor sees only the head, the blank
    // line and the closing tag.
    ShowNotice(std::string("BrowseGuideLine :Aucun Guideline") + "n'existe pour ce contexte");
    EmitLine("</body>");
  }
}

}  // namespace quillow

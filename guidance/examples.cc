// The examples page of sampleStep: the context code comes from the query
// string of the Examples link, the examples from the join of Exemple,
// EnsembleExemples and Contexte, the pictures from the example picture folder.
#include "guidance/examples.h"

#include <cstdint>
#include <memory>
#include <string>

#include "gateway/request.h"
#include "gateway/response.h"
#include "guidance/lists.h"
#include "guidance/page_frame.h"
#include "guidance/pages.h"
#include "guidance/query.h"
#include "guidance/site_config.h"
#include "platform/errors.h"
#include "platform/value.h"

namespace quillow {

// The site configuration is read first because the picture lines use its example folder; the query
// string becomes a 16-bit code, which ShowExamples then takes widened to 32 bits.
void BrowseExamples() {
  ReadSiteConfig();
  const int16_t code = TextToCodeThroughSingle(Request.QueryString);
  ShowExamples(code);
}

void ShowExamples(int32_t code) {
  EmitPageHead();

  dao::Database database = OpenGuidanceDatabase();
  // The code goes into the SQL as text; the three tables are joined on the example code and on the
  // context code.
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, std::string("SELECT * FROM") + " Exemple,EnsembleExemples, Contexte" +
                                " WHERE ((Exemple.CodeExemple = EnsembleExemples.CodeExemple)" +
                                " AND (Contexte.CodeContexte = EnsembleExemples.CodeContexte)" +
                                " AND (Contexte.CodeContexte = " + CodeText(code) + "))");

  // Once examples exist, every failing statement of the page is skipped and
  // the page goes on to its end.
  bool skip_errors = false;
  // Each later line of the page goes through this wrapper, so whether a step runs plainly or under
  // Resume is decided step by step as the page runs.
  auto statement = [&skip_errors](auto&& body) {
    if (skip_errors) {
      Resume(body);
    } else {
      body();
    }
  };

  // With no rows skip_errors stays false, so a failure in the closing lines leaves the page and
  // reaches the gateway's trap.
  if (records->RecordCount() == 0) {
    EmitLine("<font color=#FF0000 size=6>");
    EmitLine("No example for this guideline");
    EmitLine("</font>");
  } else {
    skip_errors = true;
    std::string picture;
    while (!records->EOF()) {
      statement([&] {
        EmitLine(std::string("<B>") + "      Textual Description        : " + "</B>" +
                 PieceText(records->Fields("DescriptionTextuelle").Value));
      });
      statement([&] { EmitLine("<br><br><br>"); });
      // If reading the field fails and the step is skipped, picture keeps the file name of the
      // previous example, or stays empty on the first one.
      statement([&] { picture = PieceText(records->Fields("GraphExemple").Value); });
      // The address is the example folder, a backslash and the file name; an empty name leaves the
      // folder followed by a backslash.
      statement(
          [&] { EmitLine("<IMG SRC=\"" + SiteConfig.ExampleImageBase + "\\" + picture + "\">"); });
      statement([&] { EmitLine("<br>"); });
      statement([&] { records->MoveNext(); });
    }
  }

  // The back button goes back through the browser's history in VBScript, so the page needs no
  // address for the page before it.
  statement([&] { EmitLine("<br><br><br>"); });
  statement([&] {
    EmitLine(std::string("<INPUT TYPE=\"button\" NAME=\"cmdBack\"") +
             "Value=\"Go Back To The Previews Page \">");
  });
  statement([&] { EmitLine("<Script language=\"VBScript\">"); });
  statement([&] { EmitLine("<!--"); });
  statement([&] { EmitLine("Sub cmdBack_OnClick()"); });
  statement([&] { EmitLine("history.back"); });
  statement([&] { EmitLine("End Sub"); });
  statement([&] { EmitLine("-->"); });
  statement([&] { EmitLine("</script>"); });
  statement([&] { EmitLine("</BODY></HTML>"); });
}

void BrowseExamplesUnconfigured() {
  // Rounds half to even, so 2.5 gives 2 and 3.5 gives 4; the negated range test also rejects a
  // NaN, and the overflow is raised before any line is written.
  const double number = RoundHalfEven(TextToSingle(Request.QueryString));
  if (!(number >= INT32_MIN && number <= INT32_MAX)) Raise(kOverflow);
  ShowExamples(static_cast<int32_t>(number));
}

// When the code has no row, the no-row line is written here, and the folder with its backslash is
// still returned, so callers always get an address.
std::string GetExampleImageUrl(int16_t example_code) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records = OpenDynaset(
      database, "select GraphExemple from Exemple where CodeExemple = " + CodeText(example_code));
  std::string file_name;
  if (records->RecordCount() == 0) {
    EmitLine(kNoRowLine);
  } else {
    // A failing read of the field is skipped, which leaves file_name empty.
    Resume([&] { file_name = PieceText(records->Fields("GraphExemple").Value); });
  }
  return SiteConfig.ExampleImageBase + "\\" + file_name;
}

}  // namespace quillow

// The examples page of sampleStep: the context code comes from the query
// string of the Examples link, the examples from the join of Exemple,
// EnsembleExemples and Contexte, the pictures from the example picture folder.
#include "guidance/pages/examples.h"

#include <cstdint>
#include <memory>
#include <string>

#include "gateway/request.h"
#include "gateway/response.h"
#include "guidance/lists.h"
#include "guidance/pages/page_frame.h"
#include "guidance/pages/pages.h"
#include "guidance/queries/query.h"
#include "guidance/site_config.h"
#include "platform/errors.h"
#include "platform/value.h"

namespace quillow {

// The context code is read from the query string through single precision into 16 bits, then
// widened to the 32-bit parameter of ShowExamples.
void BrowseExamples() {
  ReadSiteConfig();
  const int16_t code = TextToCodeThroughSingle(Request.QueryString);
  ShowExamples(code);
}

// Lists every joined row for the context's code. A context linked to no example set yields zero
// rows and the red notice.
void ShowExamples(int32_t code) {
  EmitPageHead();

  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, std::string("SELECT * FROM") + " Exemple,EnsembleExemples, Contexte" +
                                " WHERE ((Exemple.CodeExemple = EnsembleExemples.CodeExemple)" +
                                " AND (Contexte.CodeContexte = EnsembleExemples.CodeContexte)" +
                                " AND (Contexte.CodeContexte = " + CodeText(code) + "))");

  // Once examples exist, every failing statement of the page is skipped and
  // the page goes on to its end.
  SkippingTrap trap;

  // On this path the trap is never armed, so the closing lines below run under an unarmed trap.
  if (records->RecordCount() == 0) {
    EmitLine("<font color=#FF0000 size=6>");
    EmitLine("No example for this guideline");
    EmitLine("</font>");
  } else {
    trap.Arm();
    std::string picture;
    // Each pass writes the description, a break, the picture tag and another break, then advances.
    // The advance itself also runs under the trap.
    while (!records->Eof()) {
      trap.Run([&] {
        EmitLine(std::string("<B>") + "      Textual Description        : " + "</B>" +
                 PieceText(records->Fields("DescriptionTextuelle").Value));
      });
      trap.Run([&] { EmitLine("<br><br><br>"); });
      // picture is declared outside the loop, so its value carries from one example to the next.
      trap.Run([&] { picture = PieceText(records->Fields("GraphExemple").Value); });
      trap.Run(
          [&] { EmitLine("<IMG SRC=\"" + SiteConfig.ExampleImageBase + "\\" + picture + "\">"); });
      trap.Run([&] { EmitLine("<br>"); });
      trap.Run([&] { records->MoveNext(); });
    }
  }

  trap.Run([&] { EmitLine("<br><br><br>"); });
  trap.Run([&] {
    EmitLine(std::string("<INPUT TYPE=\"button\" NAME=\"cmdBack\"") +
             "Value=\"Go Back To The Previews Page \">");
  });
  trap.Run([&] { EmitLine("<Script language=\"VBScript\">"); });
  trap.Run([&] { EmitLine("<!--"); });
  trap.Run([&] { EmitLine("Sub cmdBack_OnClick()"); });
  trap.Run([&] { EmitLine("history.back"); });
  trap.Run([&] { EmitLine("End Sub"); });
  trap.Run([&] { EmitLine("-->"); });
  trap.Run([&] { EmitLine("</script>"); });
  trap.Run([&] { EmitLine("</BODY></HTML>"); });
}

// Reads no site configuration, so ExampleImageBase keeps whatever value it already held.
void BrowseExamplesUnconfigured() {
  // Rounds half to even. Example: "12.5" becomes 12 and "13.5" becomes 14.
  const double number = RoundHalfEven(TextToSingle(Request.QueryString));
  // Because the range test is negated, it also raises for a value that compares false both ways,
  // such as NaN.
  if (!(number >= INT32_MIN && number <= INT32_MAX)) Raise(kOverflow);
  ShowExamples(static_cast<int32_t>(number));
}

// Same shape as GetSituationImageUrl, except that the field read runs under Resume. A failing read
// therefore leaves the name empty, and the address ends in the backslash.
std::string GetExampleImageUrl(int16_t example_code) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records = OpenDynaset(
      database, "select GraphExemple from Exemple where CodeExemple = " + CodeText(example_code));
  std::string file_name;
  if (records->RecordCount() == 0) {
    EmitLine(kNoRowLine);
  } else {
    Resume([&] { file_name = PieceText(records->Fields("GraphExemple").Value); });
  }
  return SiteConfig.ExampleImageBase + "\\" + file_name;
}

}  // namespace quillow

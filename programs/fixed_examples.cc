// aboutStep's examples page. It lives with the programs and links only the
// gateway and the data access objects; from the guidance code it takes one
// constant of guidance/lists.h (the line written when no row is found), no
// routine. The database path and the picture folder are its own, not those of
// the site configuration.
#include "programs/fixed_examples.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "gateway/request.h"
#include "gateway/response.h"
#include "guidance/lists.h"
#include "platform/dao/dao.h"
#include "platform/value.h"

namespace quillow {

std::string FixedExampleImageBase() {
  const char* host = std::getenv(kImageHostVariable);
  if (host == nullptr || *host == '\0') host = kDefaultImageHost;
  return std::string("http://") + host + "/VoraProjWeb/images/MyImage/ExeImage";
}

void BrowseExamplesWithFixedPaths() {
  // The same conversion as the examples link of sampleStep: through a
  // single-precision number and its text, then into 16 bits.
  ShowExamplesWithFixedPaths(TextToCodeThroughSingle(Request.QueryString));
}

void ShowExamplesWithFixedPaths(int32_t code) {
  EmitLine("Content-type: text/html");
  EmitLine("");
  EmitLine("<HTML><HEAD><TITLE>");
  EmitLine("Current Context");
  EmitLine("</TITLE></HEAD>");
  EmitLine("<BODY>");

  dao::Database database = dao::DBEngine().Workspaces(0).OpenDatabase(FixedDatabasePath);
  std::unique_ptr<dao::Recordset> records = database.OpenRecordset(
      std::string("SELECT * FROM") + " Exemple,EnsembleExemples, Contexte" +
          " WHERE ((Exemple.CodeExemple = EnsembleExemples.CodeExemple)" +
          " AND (Contexte.CodeContexte = EnsembleExemples.CodeContexte)" +
          " AND (Contexte.CodeContexte = " + NumberText(static_cast<int64_t>(code)) + "))",
      dao::dbOpenDynaset);

  if (records->RecordCount() == 0) {
    EmitLine(kNoRowLine);
  } else {
    const std::string image_base = FixedExampleImageBase();
    while (!records->Eof()) {
      EmitLine("<PRE>");
      EmitLine(std::string("      Description Texetue        : ") + "<B>" +
               PieceText(records->Fields("DescriptionTextuelle").Value) + "</B>");
      EmitLine("<br>");
      EmitLine("</PRE>");
      // Read into a text: a Null picture name fails here (invalid use of Null).
      const std::string picture = ToText(records->Fields("GraphExemple").Value);
      EmitLine("<IMG SRC=\"" + image_base + "\\" + picture + "\">");
      EmitLine("<br>");
      records->MoveNext();
    }
  }
  EmitLine("</BODY></HTML>");
}

}  // namespace quillow

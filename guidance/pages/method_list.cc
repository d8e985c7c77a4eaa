// The method list of wayPick, the first page of the dialogue: every method of
// the guidance database with a checkbox, in a form posted to goalPick.
#include <memory>
#include <string>

#include "gateway/response.h"
#include "guidance/pages/page_frame.h"
#include "guidance/pages/pages.h"
#include "guidance/queries/query.h"
#include "guidance/site_config.h"
#include "platform/errors.h"
#include "platform/value.h"

namespace quillow {
namespace {

// The method's code as it stands in the row, written as decimal text without
// being made into a 16-bit code first. Null: invalid use of Null.
std::string MethodCodeText(const Variant& code) {
  if (code.IsNull()) Raise(kInvalidUseOfNull);
  if (code.IsInteger()) return NumberText(code.Integer());
  if (code.IsReal()) return NumberText(code.Real());
  return NumberText(TextToDouble(code.Text()));
}

}  // namespace

void BrowseMethods() {
  ReadSiteConfig();

  EmitPageHead();

  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> methods = OpenDynaset(database, "select * from Methode ");

  if (methods->RecordCount() == 0) {
    EmitLine("Il n'y a aucun enregistrement correspondant à votre critère");
  } else {
    EmitLine(std::string("<font  color=#FF0000 size=4>") +
             "Please choose one or more of the following method(s) :</font>");
    EmitLine(std::string("<FORM METHOD=\"POST\"") + "TARGET=\"contexte\"" + "ACTION=\"" +
             SiteConfig.ActionBase + "/goalPick.exe\" >");
    while (!methods->Eof()) {
      EmitLine(std::string("<INPUT TYPE=\"checkbox\" NAME=\"methods\" ") + "Value=\"" +
               MethodCodeText(methods->Fields("codeMethode").Value) + "\" > " +
               PieceText(methods->Fields("NomMethode").Value));
      EmitLine("<br><br>");
      methods->MoveNext();
    }
    EmitLine("<br><br>");
    EmitLine("<INPUT TYPE=\"submit\" Value=\"Submit your choice(s)\">");
    EmitLine("<INPUT TYPE=\"reset\" Value=\"Cancel your choice(s)\">");
    EmitLine("</FORM>");
  }

  // The method list never closes its HTML element.
  EmitLine("</BODY>");
}

}  // namespace quillow

// The demo and test pages: the reply form and its thank-you page, the
// acknowledgement page, the search of the test database and the test listing.
#include "guidance/pages/demo_pages.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "gateway/form_fields.h"
#include "gateway/response.h"
#include "guidance/lists.h"
#include "guidance/pages/page_frame.h"
#include "guidance/queries/query.h"
#include "platform/errors.h"
#include "platform/notice.h"
#include "platform/value.h"

namespace quillow {
namespace {

// A posted value as HTML text: whatever the browser sent shows as text and
// never becomes markup or script of the page.
std::string HtmlText(std::string_view value) {
  // Each of the five characters that could open a tag, end a quoted attribute or start an entity
  // is replaced by its entity, and every other byte is copied unchanged, multibyte UTF-8 included.
  // Example: Tom & "Jerry" becomes Tom &amp; &quot;Jerry&quot;.
  std::string text;
  // The reserve is only a lower bound: each escape adds three to five bytes, so a value made only
  // of quotes grows to six times its size.
  text.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '&':
        text += "&amp;";
        break;
      case '<':
        text += "&lt;";
        break;
      case '>':
        text += "&gt;";
        break;
      case '"':
        text += "&quot;";
        break;
      case '\'':
        text += "&#39;";
        break;
      default:
        text += c;
    }
  }
  return text;
}

// An unset variable and an empty one both give kDefaultReplyHost. Any other value, port included,
// becomes the authority of the form's action URL exactly as it stands.
std::string ReplyHost() {
  const char* host = std::getenv(kReplyHostVariable);
  // The null test comes first so that *host is read only when getenv found the variable.
  return host == nullptr || *host == '\0' ? kDefaultReplyHost : host;
}

}  // namespace

void ShowReplyForm() {
  // The notice goes to standard error, as the test expects, and is not one of the page lines.
  ShowNotice("Je demare le SendRe");
  EmitPageHead("Donnez votre Adresse e-mail");
  EmitLine("<FORM METHOD=\"POST\" ACTION=\"http://" + ReplyHost() + "/cgi-win/replyForm.exe\">");
  EmitLine("");
  EmitLine("Rentrez votre adresse e-mail.");
  EmitLine("<INPUT SIZE=30 NAME=\"EMailAddress\">");
  EmitLine("<br>");
  EmitLine("Rentrez votre Nom");
  EmitLine("<INPUT SIZE=30 NAME=\"Name\" >");
  EmitLine("<p>");
  EmitLine("Etes vous : <br>");
  EmitLine("<INPUT TYPE=\"radio\" NAME=\"HF\" VALUE=\"Homme\" >");
  EmitLine("Homme<br>");
  EmitLine("<INPUT TYPE=\"radio\" NAME=\"HF\" VALUE=\"Femme\" >");
  EmitLine("Femme<p>");
  EmitLine("<p>");
  EmitLine("Quel est votre domicile");
  EmitLine("<SELECT NAME=\"Ville\">");
  EmitLine("<OPTION SELECTED>Paris");
  EmitLine("<OPTION>Fosses");
  EmitLine("<OPTION>Province");
  EmitLine("</SELECT>");
  EmitLine("<p>");
  // All three checkboxes share the name Action; SendResponse reads the ticked ones back as Action,
  // Action_1, Action_2 and so on.
  EmitLine("<INPUT TYPE=\"checkbox\" NAME=\"Action\" VALUE=\"Vous rajoutons à notrel iste\" >");
  EmitLine("Ajoutez moi à votre liste.<br>");
  EmitLine("<INPUT TYPE=\"checkbox\" NAME=\"Action\" VALUE=\"Vous envoyons plus d'infos\" >");
  EmitLine("Envoyez moi plus d'infos.<br>");
  EmitLine("<INPUT TYPE=\"checkbox\" NAME=\"Action\" VALUE=\"Vous téléphonons\" >");
  EmitLine("Téléphonez moi.<br>");
  EmitLine("<p>");
  EmitLine("<INPUT TYPE=\"submit\"VALUE=\"Soumettre\">");
  EmitLine("<p>");
  EmitLine("</FORM>");
  EmitLine("</BODY></HTML>");
}

void SendResponse() {
  ShowNotice("Je demare le SendResponse");
  // EMailAddress and Name are read without a guard, so a missing one raises before any page line
  // is written and the response stays empty.
  const std::string email = GetFormFieldValue("EMailAddress");
  const std::string name = GetFormFieldValue("Name");
  std::string sex;
  Resume([&] { sex = GetFormFieldValue("HF"); });  // no radio button chosen: empty
  // Even unused, this read makes Ville a required field: without it the lookup raises and no page
  // is written.
  [[maybe_unused]] const std::string town = GetFormFieldValue("Ville");  // read, not shown

  // The ticked boxes arrive as Action, Action_1, Action_2, ...; the first
  // failing lookup (or any other error) ends the list.
  std::string actions;
  // The loop has no exit test and ends only by a raised error. If Action itself is missing,
  // actions stays empty, because the assignment never happens. Example: Action=first and
  // Action_2=third give "Nous  first": Action_1 is missing, so Action_2 is never asked for.
  try {
    for (int k = 0;; ++k) {
      if (k == 0) {
        actions = "Nous  " + GetFormFieldValue("Action");
      } else {
        // Each later repeat is joined with " et ". Example: Action=A and Action_1=B give "Nous  A
        // et B".
        actions = actions + " et " + GetFormFieldValue("Action_" + std::to_string(k));
      }
    }
  } catch (const RuntimeError&) {
  }

  // The head is written only after every field has been read, so a failing required field leaves
  // no partial page.
  EmitPageHead("Thanks a lot");
  EmitLine("Merci d'avoir rentrer les renseignements");
  EmitLine("<br>");
  EmitLine("Nous notons que votre email est : " + HtmlText(email));
  EmitLine("<br>");
  EmitLine("Nous notons que votre Nom  est : " + HtmlText(name));
  EmitLine("<br>");
  EmitLine("Nous notons que vous êtes un : " + HtmlText(sex));
  EmitLine("<br>");
  // The whole sentence is escaped, "Nous" and the " et " joins included. Those words hold no
  // special character, so only the posted parts change.
  EmitLine(HtmlText(actions));
  EmitLine("<br>");
  EmitLine("</BODY></HTML>");
}

// Only the three lower-case words get a page. A word that differs only in case, such as Execute,
// falls to the empty return.
void AcknowledgeChoice() {
  // ContextName is read before HidVar and before any line is written, so either one missing raises
  // with nothing emitted.
  const std::string name = GetFormFieldValue("ContextName");
  const std::string word = GetFormFieldValue("HidVar");
  std::string sentence;
  if (word == "execute") {
    sentence = "Nous notons que vous EXECUTE le contexte : ";
  } else if (word == "browse") {
    sentence = "Nous notons que vous BROWSER le contexte: ";
  } else if (word == "choice") {
    sentence = "Vous avez choisi How To..... : ";
  } else {
    return;  // a word of no page here: the response stays empty
  }
  EmitPageHead("Merci beaucoup");
  EmitLine("Merci d'avoir rentrer les renseignements");
  EmitLine("<br>");
  // Only the posted name is escaped; the fixed sentence is written as it is.
  EmitLine(sentence + HtmlText(name));
  EmitLine("</BODY></HTML>");
}

// The search runs against the test database at kTestDatabasePath, not the guidance database, and
// lists every row whose Nom equals the posted name.
void SearchContextByName() {
  const std::string name = GetFormFieldValue("ContextName");
  const std::string word = GetFormFieldValue("HidVar");
  // The word is shown only as a notice; it does not change what the page lists.
  ShowNotice(word);
  EmitPageHead("Current Context");
  EmitLine("You Searched for : " + HtmlText(name) + "<br>");

  dao::Database database = OpenDatabaseAt(kTestDatabasePath);
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, "select * from Contextes where Nom = " + SqlLiteral(name));
  // A RecordCount of zero gives the no-row line. Otherwise the loop walks to Eof, writing one
  // <PRE> block of four captioned fields for each row.
  if (records->RecordCount() == 0) {
    EmitLine(kNoRowLine);
  } else {
    EmitLine("Votre recherche a aboutie");
    while (!records->Eof()) {
      EmitLine("<PRE>");
      EmitLine("      Name        : <B>" + PieceText(records->Fields("Nom").Value) + "</B>");
      EmitLine("<br>");
      EmitLine("      Type        : <B>" + PieceText(records->Fields("Type").Value) + "</B>");
      EmitLine("<br>");
      EmitLine("      Objective   : <B>" + PieceText(records->Fields("Objectif").Value) + "</B>");
      EmitLine("<br>");
      EmitLine("      Motivation  : <B>" + PieceText(records->Fields("Motivation").Value) + "</B>");
      EmitLine("<br><br>");
      EmitLine("</PRE>");
      EmitLine("<br>");
      records->MoveNext();
    }
  }
  EmitLine("</BODY></HTML>");
}

// Example: if 57 has children 60, 61 and 62, and 61 is the Start of 70 while 62 is the Start of
// 57, only 60 is listed.
void ShowNonStartAssociatesTest() {
  dao::Database database = OpenGuidanceDatabase();
  // The correlated not exists drops a child as soon as any Start row anywhere names it as
  // CodeAssocie, whatever context that row belongs to.
  std::unique_ptr<dao::Recordset> records = OpenDynaset(
      database,
      std::string("SELECT DISTINCTROW *") + " FROM Associés as a " +
          "WHERE ((a.TypeAssocie = \"Child\") and (a.CodeContexte = 57) and " +
          "(not exists (select * from Associés as b where (b.TypeAssocie = \"Start\") and "
          "(b.CodeAssocie = a.CodeAssocie))));");
  EmitPageHead("Current Context");
  if (records->RecordCount() == 0) {
    EmitLine(kNoRowLine);
  } else {
    EmitLine("Votre recherche a aboutie");
    while (!records->Eof()) {
      EmitLine("<PRE>");
      // The captions do not name the columns: the owning context's code, the
      // kind of association, the component's code.
      EmitLine("      Name        : <B>" + PieceText(records->Fields("CodeContexte").Value) +
               "</B>");
      EmitLine("<br>");
      EmitLine("      Type        : <B>" + PieceText(records->Fields("TypeAssocie").Value) +
               "</B>");
      EmitLine("<br>");
      EmitLine("      Objective   : <B>" + PieceText(records->Fields("CodeAssocie").Value) +
               "</B>");
      EmitLine("<br>");
      // The extra <br><br> follows the third field where the search page has its fourth,
      // Motivation.
      EmitLine("<br><br>");
      EmitLine("</PRE>");
      EmitLine("<br>");
      records->MoveNext();
    }
  }
  EmitLine("</BODY></HTML>");
}

}  // namespace quillow

// The demo and test pages run in-process: the reply form and its host, the
// thank-you page for the boxes and radio button posted, the acknowledgement
// of each word, the escaping of posted values, and the test listing.
#include "guidance/pages/demo_pages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gateway/request.h"
#include "guidance/lists.h"
#include "guidance/testing/fixture_database.h"
#include "platform/errors.h"
#include "tests/support/environment_setting.h"

namespace quillow {
namespace {

using testing::CapturedPage;
using testing::EnvironmentSetting;
using testing::FixtureDatabase;
using testing::kHead;
using testing::Lines;
using Form = std::vector<std::pair<std::string, std::string>>;

// The posted form for the life of the object, as the gateway's table holds it.
class PostedForm {
 public:
  // Each pair is stored at the gateway's current count and the count is advanced. Two PostedForm
  // objects alive at once would therefore fill one table.
  explicit PostedForm(const Form& form) {
    for (const auto& [name, value] : form) {
      Request.FormFieldList[Request.FormFieldCount++] = {name, value};
    }
  }
  // Clearing every slot up to the count and resetting it to zero keeps a field of one case, such
  // as Action_1, from answering a lookup in the next.
  ~PostedForm() {
    for (int i = 0; i < Request.FormFieldCount; ++i) Request.FormFieldList[i] = {};
    Request.FormFieldCount = 0;
  }
};

// These are the exact lines ShowReplyForm writes, from the content-type header to the closing
// tags; only the FORM line changes with the host.
Lines ReplyFormPage(const std::string& form_line) {
  return {"Content-type: text/html",
          "",
          "<HTML><HEAD><TITLE>",
          "Donnez votre Adresse e-mail",
          "</TITLE></HEAD>",
          "<BODY>",
          form_line,
          "",
          "Rentrez votre adresse e-mail.",
          "<INPUT SIZE=30 NAME=\"EMailAddress\">",
          "<br>",
          "Rentrez votre Nom",
          "<INPUT SIZE=30 NAME=\"Name\" >",
          "<p>",
          "Etes vous : <br>",
          "<INPUT TYPE=\"radio\" NAME=\"HF\" VALUE=\"Homme\" >",
          "Homme<br>",
          "<INPUT TYPE=\"radio\" NAME=\"HF\" VALUE=\"Femme\" >",
          "Femme<p>",
          "<p>",
          "Quel est votre domicile",
          "<SELECT NAME=\"Ville\">",
          "<OPTION SELECTED>Paris",
          "<OPTION>Fosses",
          "<OPTION>Province",
          "</SELECT>",
          "<p>",
          "<INPUT TYPE=\"checkbox\" NAME=\"Action\" VALUE=\"Vous rajoutons à notrel iste\" >",
          "Ajoutez moi à votre liste.<br>",
          "<INPUT TYPE=\"checkbox\" NAME=\"Action\" VALUE=\"Vous envoyons plus d'infos\" >",
          "Envoyez moi plus d'infos.<br>",
          "<INPUT TYPE=\"checkbox\" NAME=\"Action\" VALUE=\"Vous téléphonons\" >",
          "Téléphonez moi.<br>",
          "<p>",
          "<INPUT TYPE=\"submit\"VALUE=\"Soumettre\">",
          "<p>",
          "</FORM>",
          "</BODY></HTML>"};
}

TEST(ShowReplyForm, PostsToTheReplyProgramOnTheReplyHost) {
  // With the variable absent, the action uses kDefaultReplyHost; with it set, the set host appears
  // unchanged in the URL.
  const struct {
    const char* label;
    std::optional<std::string> host;
    std::string form_line;
  } cases[] = {
      {"default host", std::nullopt,
       "<FORM METHOD=\"POST\" ACTION=\"http://127.0.0.1:8080/cgi-win/replyForm.exe\">"},
      {"host set", "www.example.org",
       "<FORM METHOD=\"POST\" ACTION=\"http://www.example.org/cgi-win/replyForm.exe\">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The host setting, the captured page and the captured standard error are all scoped to one
    // pass, so the cases cannot leak into each other.
    EnvironmentSetting host(kReplyHostVariable, c.host);
    CapturedPage page;
    ::testing::internal::CaptureStderr();
    ShowReplyForm();
    // The notice is checked on standard error, apart from the page lines.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Je demare le SendRe\n");
    EXPECT_EQ(page.lines(), ReplyFormPage(c.form_line));
  }
}

// Callers pass each value already in its expected escaped form, since the page escapes the posted
// parts itself.
Lines ThanksPage(const std::string& email, const std::string& name, const std::string& sex,
                 const std::string& actions) {
  return {"Content-type: text/html",
          "",
          "<HTML><HEAD><TITLE>",
          "Thanks a lot",
          "</TITLE></HEAD>",
          "<BODY>",
          "Merci d'avoir rentrer les renseignements",
          "<br>",
          "Nous notons que votre email est : " + email,
          "<br>",
          "Nous notons que votre Nom  est : " + name,
          "<br>",
          "Nous notons que vous êtes un : " + sex,
          "<br>",
          actions,
          "<br>",
          "</BODY></HTML>"};
}

TEST(SendResponse, ThanksWithTheTickedBoxesAndTheChosenRadio) {
  // The email is posted with a blank on each side and expected back without them on the thank-you
  // page.
  const Form person = {{"EMailAddress", " ana@example.org "}, {"Name", "Ana"}};
  // The lambda appends the extra fields after the person's two, keeping their order, which matters
  // for the repeated Action boxes.
  auto with = [&](Form more) {
    Form form = person;
    form.insert(form.end(), more.begin(), more.end());
    return form;
  };
  // The fourth case posts Action and Action_2 but no Action_1, so the list stops after the first
  // value and "third" never shows. The last case checks that every posted value, the actions
  // included, comes back escaped.
  const struct {
    const char* label;
    Form form;
    Lines lines;
  } cases[] = {
      {"no box, no radio", with({{"Ville", "Paris"}}),
       ThanksPage("ana@example.org", "Ana", "", "")},
      {"one box and a radio",
       with({{"HF", "Femme"}, {"Ville", "Paris"}, {"Action", "Vous téléphonons"}}),
       ThanksPage("ana@example.org", "Ana", "Femme", "Nous  Vous téléphonons")},
      {"two boxes in the order of the page",
       with({{"Ville", "Fosses"},
             {"Action", "Vous rajoutons à notrel iste"},
             {"Action_1", "Vous téléphonons"}}),
       ThanksPage("ana@example.org", "Ana", "",
                  "Nous  Vous rajoutons à notrel iste et Vous téléphonons")},
      {"the list ends at the first missing repeat",
       with({{"Ville", "Paris"}, {"Action", "first"}, {"Action_2", "third"}}),
       ThanksPage("ana@example.org", "Ana", "", "Nous  first")},
      {"posted markup comes back as text",
       {{"EMailAddress", "<script>alert('x')</script>"},
        {"Name", "Tom & \"Jerry\""},
        {"HF", "<b>"},
        {"Ville", "Paris"},
        {"Action", "Vous envoyons plus d'infos"},
        {"Action_1", "<img src=x onerror=alert(1)>"}},
       ThanksPage("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;", "Tom &amp; &quot;Jerry&quot;",
                  "&lt;b&gt;",
                  "Nous  Vous envoyons plus d&#39;infos et &lt;img src=x onerror=alert(1)&gt;")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PostedForm form(c.form);
    CapturedPage page;
    ::testing::internal::CaptureStderr();
    SendResponse();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Je demare le SendResponse\n");
    EXPECT_EQ(page.lines(), c.lines);
  }
}

// Each case leaves out one field the page reads without a guard. The page must raise
// UnknownFormFieldError and leave the captured page with no line at all, which holds because every
// required read comes before the first page line.
TEST(DemoPages, AMissingRequiredFieldIsAnUnknownFormField) {
  const struct {
    const char* label;
    void (*page)();
    Form form;
  } cases[] = {
      {"thanks without Name", SendResponse, {{"EMailAddress", "a@b"}, {"Ville", "Paris"}}},
      {"thanks without Ville", SendResponse, {{"EMailAddress", "a@b"}, {"Name", "Ana"}}},
      {"acknowledgement without HidVar", AcknowledgeChoice, {{"ContextName", "Plan"}}},
      {"search without ContextName", SearchContextByName, {{"HidVar", "browse"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PostedForm form(c.form);
    CapturedPage page;
    ::testing::internal::CaptureStderr();
    try {
      c.page();
      // This is reached only if the page returned normally instead of raising.
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.number(), UnknownFormFieldError);
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(page.lines().empty());
  }
}

TEST(AcknowledgeChoice, AnswersEachWordWithItsSentence) {
  auto page_with = [](const std::string& sentence) -> Lines {
    return {"Content-type: text/html",
            "",
            "<HTML><HEAD><TITLE>",
            "Merci beaucoup",
            "</TITLE></HEAD>",
            "<BODY>",
            "Merci d'avoir rentrer les renseignements",
            "<br>",
            sentence,
            "</BODY></HTML>"};
  };
  // Matching is exact and case-sensitive. Execute, GlobalV and the empty word give no line at all,
  // not even the content-type header. The fourth case shows that the name is escaped while the
  // sentence is not.
  const struct {
    const char* word;
    std::string name;
    Lines lines;
  } cases[] = {
      {"execute", "Write the report",
       page_with("Nous notons que vous EXECUTE le contexte : Write the report")},
      {"browse", "Write the report",
       page_with("Nous notons que vous BROWSER le contexte: Write the report")},
      {"choice", "Write the report", page_with("Vous avez choisi How To..... : Write the report")},
      {"execute", "<script>alert(\"x\")</script>",
       page_with("Nous notons que vous EXECUTE le contexte : "
                 "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;")},
      // The words of the context pages are not these: the response stays empty.
      {"Execute", "Write the report", {}},
      {"GlobalV", "Write the report", {}},
      {"", "Write the report", {}},
  };
  for (const auto& c : cases) {
    // The trace joins word and name, since "execute" appears in two cases.
    SCOPED_TRACE(std::string(c.word) + " / " + c.name);
    PostedForm form({{"ContextName", c.name}, {"HidVar", c.word}});
    CapturedPage page;
    AcknowledgeChoice();
    EXPECT_EQ(page.lines(), c.lines);
  }
}

TEST(ShowNonStartAssociatesTest, ListsTheComponentsOf57ThatStartNoContext) {
  // 57 holds 60, 61 and 62; 61 starts plan 70 and 62 starts 57 itself.
  FixtureDatabase database(R"sql(
    INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie) VALUES
      (57, 60, 'Child'), (57, 61, 'Child'), (57, 62, 'Child'), (57, 62, 'Start'),
      (70, 61, 'Start'), (57, 63, 'Next'), (58, 64, 'Child');
  )sql");
  {
    // The Next row and the Child row owned by 58 are excluded by type and by owner, so one block,
    // for 60, is expected after the head.
    CapturedPage page;
    ShowNonStartAssociatesTest();
    Lines expected = kHead;
    expected.push_back("Votre recherche a aboutie");
    for (const std::string line :
         {"<PRE>", "      Name        : <B>57</B>", "<br>", "      Type        : <B>Child</B>",
          "<br>", "      Objective   : <B>60</B>", "<br>", "<br><br>", "</PRE>", "<br>"}) {
      expected.push_back(line);
    }
    expected.push_back("</BODY></HTML>");
    EXPECT_EQ(page.lines(), expected);
  }
  // Without 60, context 57 keeps only 61 and 62, and each is a Start somewhere. The query then
  // returns no row and the page falls to the no-row line.
  database.Execute("DELETE FROM Associés WHERE CodeAssocie = 60;");
  {
    SCOPED_TRACE("no component left");
    CapturedPage page;
    ShowNonStartAssociatesTest();
    Lines expected = kHead;
    expected.push_back(kNoRowLine);
    expected.push_back("</BODY></HTML>");
    EXPECT_EQ(page.lines(), expected);
  }
}

}  // namespace
}  // namespace quillow

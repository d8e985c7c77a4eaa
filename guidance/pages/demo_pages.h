// Demo and test pages that no program of the set binds: a reply form with its
// thank-you page, an acknowledgement of a context name and a button word, a
// search of the test database by context name, and a test listing of the
// components of context 57 that start no context. Each writes one whole
// response; a program that serves one binds it as its page routine.
//
// Values posted by the browser are written back into these pages as HTML
// text (&, <, >, " and ' escaped), so that no posted value adds markup to the
// page; texts from the database are written as they are.
#ifndef QUILLOW_GUIDANCE_PAGES_DEMO_PAGES_H_
#define QUILLOW_GUIDANCE_PAGES_DEMO_PAGES_H_

namespace quillow {

// The environment variable naming the web server the reply form posts to
// ("host" or "host:port"), and its value when unset or empty.
inline constexpr char kReplyHostVariable[] = "QUILLOW_REPLY_HOST";
inline constexpr char kDefaultReplyHost[] = "127.0.0.1:8080";

// The test database of the search page (through the drive folders).
inline constexpr char kTestDatabasePath[] = "c:\\VoraProj\\AccessBase\\essai.mdb";

// The reply form, posted to replyForm.exe on the reply host.
void ShowReplyForm();
// Page routine of replyForm: the thank-you page for the reply form. Needs the
// fields EMailAddress, Name and Ville; HF and the ticked Action boxes may be
// missing.
void SendResponse();
// The acknowledgement of ContextName for the word of HidVar ("execute",
// "browse" or "choice"); any other word leaves the response empty.
void AcknowledgeChoice();
// The contexts of the test database whose Nom is the posted ContextName.
void SearchContextByName();
// The Child associations of context 57 whose component is the Start
// association of no context, from the guidance database at DatabasePath
// (which the site configuration must have set).
void ShowNonStartAssociatesTest();

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_PAGES_DEMO_PAGES_H_

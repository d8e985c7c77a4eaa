// The page of a context by its kind, and the context form protocol: the form
// MyForm with HidVar and HidCxt, the button routines and the Examples link.
#ifndef QUILLOW_GUIDANCE_PAGES_CONTEXT_PAGE_H_
#define QUILLOW_GUIDANCE_PAGES_CONTEXT_PAGE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "guidance/lists.h"
#include "guidance/queries/records.h"

namespace quillow {

// The whole response for a context: header, description and the body of its kind.
void BrowseContext(int16_t code);
void GoToContext(int16_t code);
void WriteContextHeader(const ContextRecord& record);
void ShowExecutableContext(const ContextRecord& record);
void ShowChoiceContext(const ContextRecord& record);
void ShowPlanContext(const ContextRecord& record);
// The address of a context's picture; writes the no-row line when the code has no row.
std::string GetContextImageUrl(int16_t code);

// The pieces of the context form protocol, shared by the context pages and
// their second pages. Pieces of a line are joined with nothing between them.

// The program pieces of the form line.
inline constexpr char kActStepPiece[] = "/actStep.exe\">";
inline constexpr char kForkStepPiece[] = "/forkStep.exe\">";
inline constexpr char kSchemeStepPiece[] = "/schemeStep.exe\">";
// The first pieces of the two kinds of radio button (each ends in a blank).
inline constexpr char kAlternativesRadioPiece[] = "<INPUT TYPE=\"radio\" NAME=\"Alternatives\" ";
inline constexpr char kComponentsRadioPiece[] = "<INPUT TYPE=\"radio\" NAME=\"Components\" ";
// The hidden word field, written without a value.
inline constexpr char kHidVarLine[] = "<INPUT TYPE=\"hidden\" NAME=\"HidVar\">";

// The form MyForm posting to ActionBase and the program piece, target "contexte".
std::string ContextFormLine(std::string_view program_piece);
// The hidden field HidCxt carrying the code text of the page's context.
std::string HidCxtLine(int16_t code);
// A radio button (first piece as above) whose value is the code text of its entry.
std::string RadioLine(std::string_view radio_piece, int16_t code);
// The link to the examples of the context, in the frame "contexte"; never closed.
std::string ExamplesLinkLine(int16_t code);
// One alternative of a choice: its radio button, its name in red, a line break.
void EmitAlternativeRadio(int16_t code, const std::string& name);

// The components of a plan, all radio buttons named Components: the starting
// ones (in red, each name followed by a stray "</b>"), then the others (in
// blue), each with a line break. An entry past a list's last slot raises
// subscript out of range.
void EmitComponentRadios(const CodeList& start_codes, const NameList& start_names, int16_t starts,
                         const CodeList& other_codes, const NameList& other_names, int16_t others);

// The end of a context form and of its page: "</Form>", "<br><br><br>" when
// spaced, the VBScript block with the button routines write_routines writes,
// then "</BODY></HTML>".
void EmitFormEndAndScript(bool spaced, const std::function<void()>& write_routines);

// The script routine of a button that sets HidVar to its word and submits
// MyForm: "Sub <control>_OnClick()", the word line indented by one blank, the
// submit line, "End Sub".
void EmitSubmitRoutine(std::string_view control, std::string_view word);

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_PAGES_CONTEXT_PAGE_H_

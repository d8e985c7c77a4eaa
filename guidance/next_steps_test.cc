// The next-step page that no routine calls, run in-process.
#include "guidance/next_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guidance/testing/fixture_database.h"

namespace quillow {
namespace {

using testing::CapturedPage;

// After the message the page has no back button: it writes a Location line as plain page text and
// then closes the body, and the expected lines hold exactly that order.
TEST(ShowNoNextStepPage, WritesTheWholePage) {
  CapturedPage page;
  ShowNoNextStepPage();
  EXPECT_EQ(page.lines(),
            testing::Join(
                {testing::kHead,
                 {"<p><font size=7>This Context does not have any Next steps. <br>Please Go back "
                  "to the list of Activable Contexts</font></p>",
                  "Location: file://C:\\Windows\\Temporary Internet Files\\Cache2\\goalPick.htm",
                  "</BODY></HTML>"}}));
}

}  // namespace
}  // namespace quillow

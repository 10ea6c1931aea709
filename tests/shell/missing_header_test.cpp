// The header repair as the program runs it: the window of the two passes
// and the message that tells what was done.
#include <gtest/gtest.h>

#include "missing_header.h"
#include "quillan/platform/ui.h"
#include "temp_folder.h"

namespace ui = quillan::platform::ui;
using namespace quillan::shell;
using quillan::testing::TempFolder;

namespace {

TEST(MissingHeader, TheWindowAndTheMessages) {
  struct Case {
    const char* what;
    std::string input;
    DxfRepairResult result;
    const char* message;  // part of it; null for none
    unsigned flags;
  };
  const std::string entities = "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1.0\n20\n2.0\n30\n3.0\n0\nENDSEC\n0\nEOF\n";
  const Case cases[] = {
      {"repaired", entities, DxfRepairResult::Repaired, "New Header Information Added.", ui::kInformation},
      {"no sections", "0\nEOF\n", DxfRepairResult::NoSections, "was left as it is", ui::kExclamation},
      {"empty", "", DxfRepairResult::Empty, nullptr, 0},
      {"already fine", "0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n0\n9\n$EXTMAX\n10\n1\n0\nENDSEC\n" + entities,
       DxfRepairResult::Intact, nullptr, 0},
  };
  for (const Case& c : cases) {
    std::vector<ui::MessageRequest> messages;
    // Starts as true so that the check after the call fails unless the responder ran and found the
    // window hidden.
    bool windowShownAtMessage = true;
    // The responder refers to locals of this loop pass, so it is removed right after the repair,
    // before they go out of scope.
    ui::setMessageResponder([&](const ui::MessageRequest& r) {
      messages.push_back(r);
      windowShownAtMessage = LoadedMissingHeaderWindow()->isVisible();
      return ui::kOk;
    });
    TempFolder dir;
    const std::string path = dir.write("A.DXF", c.input);
    EXPECT_EQ(RepairDxfHeader(path), c.result) << c.what;
    ui::setMessageResponder({});
    // The window object stays loaded after the repair and is merely hidden, also when there was
    // nothing to repair.
    ASSERT_NE(LoadedMissingHeaderWindow(), nullptr);
    EXPECT_FALSE(LoadedMissingHeaderWindow()->isVisible()) << c.what;
    EXPECT_FALSE(ui::waitCursorShown()) << c.what;
    if (!c.message) {
      EXPECT_TRUE(messages.empty()) << c.what;
      // Without a message there is no element 0 to look at below.
      continue;
    }
    ASSERT_EQ(messages.size(), 1u) << c.what;
    EXPECT_NE(messages[0].text.find(c.message), std::string::npos) << messages[0].text;
    EXPECT_EQ(messages[0].title, "Open File");
    EXPECT_EQ(messages[0].flags, c.flags);
    EXPECT_FALSE(windowShownAtMessage) << c.what << ": the window is gone before the message";
  }
  // Because the window outlives the calls, its texts and its full progress bar can still be read
  // after the loop.
  frmMissingHeader* w = LoadedMissingHeaderWindow();
  EXPECT_EQ(w->windowTitle(), "Open File");
  EXPECT_EQ(w->ui.Label1->text(), "DXF File Missing Header Data.");
  EXPECT_EQ(w->ui.lblHeaderStatus->text(), "Writing New Header Information...");
  EXPECT_EQ(w->ui.ProgressBar1->value(), w->ui.ProgressBar1->maximum());
}

}  // namespace

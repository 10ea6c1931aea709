// The help viewer: every command to its page, and the window on a topic or the contents.
#include "quillan/platform/help.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "temp_folder.h"

namespace help = quillan::platform::help;
using quillan::testing::TempFolder;

namespace {

// Checks which page a help command leads to and what the help window then shows. Both tests build
// a fresh help folder on disk whose contexts.ini also holds entries that must not resolve. One
// test asks for the page alone, without any window; the other opens the window and, since it
// outlives the calls, deletes it at the end.
struct HelpFolder {
  TempFolder dir;
  std::string helpFile;
  HelpFolder() {
    helpFile = dir.write("HELP FILES/Quillan OVERVIEW.html", "<h1>Contents</h1>");
    dir.write("HELP FILES/how.html", "<h1>How</h1>");
    dir.write("HELP FILES/lights.html", "<h1>Lights</h1>");
    dir.write("HELP FILES/contexts.ini",
              "[Pages]\nHelpOnHelp=how.html\n[Contexts]\n1009=lights.html\n1002=missing.html\n666=../../etc/passwd\n");
  }
  std::string page(const char* name) const { return dir.file(std::string("HELP FILES/") + name); }
};

TEST(Help, ResolvesEveryCommand) {
  HelpFolder h;
  struct Case {
    int command;
    int id;
    std::string page;
  } cases[] = {
      {help::kContents, 0, h.page("Quillan OVERVIEW.html")},
      {help::kHelpOnHelp, 0, h.page("how.html")},
      {help::kContext, 1009, h.page("lights.html")},
      {help::kContext, 1002, ""},  // named page missing
      {help::kContext, 1234, ""},  // no such id
      {help::kContext, 666, ""},   // leads out of the folder
      {99, 0, ""},
  };
  // Page and error exclude each other: a found page needs an empty error, and an empty page needs
  // some error text.
  for (const Case& c : cases) {
    help::Topic t = help::resolve(h.helpFile, c.command, c.id);
    EXPECT_EQ(t.page, c.page) << c.command << "/" << c.id;
    EXPECT_EQ(t.error.empty(), !c.page.empty()) << c.command << "/" << c.id;
  }
}

TEST(HelpGui, WindowShowsTopicOrContentsWithNote) {
  HelpFolder h;
  ASSERT_TRUE(help::showHelp(h.helpFile, help::kContext, 1009));
  ASSERT_NE(help::helpWindow(), nullptr);
  EXPECT_TRUE(help::helpWindow()->isVisible());
  EXPECT_EQ(help::shownPage(), h.page("lights.html"));
  // Id 1234 resolves to no page, yet the call succeeds and shows the contents page instead.
  ASSERT_TRUE(help::showHelp(h.helpFile, help::kContext, 1234));
  EXPECT_EQ(help::shownPage(), h.page("Quillan OVERVIEW.html"));
  // With no help folder there is not even a contents page to fall back on, so the call reports
  // failure.
  EXPECT_FALSE(help::showHelp(h.dir.file("nowhere/x.html"), help::kContents));
  delete help::helpWindow();
}

}  // namespace

// The help viewer: HTML pages in the program's HELP FILES folder, shown in one
// help window at the contents, at help on help, or at a topic's context id.
//
// Beside the help file (the contents page) lies contexts.ini:
//   [Pages]     Contents=<page>   HelpOnHelp=<page>
//   [Contexts]  <context id>=<page>
#pragma once

#include <string>

class QWidget;

namespace quillan::platform::help {

// Help commands, numbered as the program's help requests number them.
enum Command : int { kContext = 1, kContents = 3, kHelpOnHelp = 4 };

struct Topic {
  std::string page;   // full path of the page to show; empty on error
  std::string error;  // why there is none
};

// The page for a request; checks that the page exists.
Topic resolve(const std::string& helpFile, int command, int contextId = 0);

// Shows the help window at the requested page (at the contents, with a note,
// when the context id has no page). False when not even the contents exist.
bool showHelp(const std::string& helpFile, int command, int contextId = 0);

// The help window, null until help was first shown.
QWidget* helpWindow();
// The page the help window shows, empty when none.
std::string shownPage();

}  // namespace quillan::platform::help

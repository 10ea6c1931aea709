// The open and save dialogs through the platform's file dialog, and the help requests.
#include "dialogs.h"

#include "quillan/platform/help.h"
#include "quillan/platform/ui.h"
#include "state.h"

namespace quillan::shell {
namespace {

// Passes the shell's file and help requests to the platform layer. Opening and saving differ only
// in one flag and share a helper that fills a request, shows the dialog and returns the chosen
// path; the variant that returns parts splits what the open dialog gave. An empty path means
// cancelled, and the caller's filter index then keeps its value. The help requests share a second
// helper, which takes the help file from the application's settings at each call.
std::string runDialog(bool save, const std::string& defaultExtension, const std::string& title, int& filterIndex,
                      const std::string& filter, const std::string& startFolder) {
  platform::ui::FileDialogRequest request;
  request.save = save;
  request.defaultExtension = defaultExtension;
  request.title = title;
  request.filter = filter;
  request.filterIndex = filterIndex;
  // Trailing slashes are cut, so "/data/dxf/" is passed as "/data/dxf"; a lone "/" stays, because
  // cutting it would leave no folder at all.
  request.startFolder = startFolder;
  while (request.startFolder.size() > 1 && request.startFolder.back() == '/') request.startFolder.pop_back();
  platform::ui::FileDialogResult result = platform::ui::fileDialog(request);
  if (result.path.empty()) return {};
  filterIndex = result.filterIndex;
  return result.path;
}

void showHelp(int command, int contextId) {
  const std::string& helpFile = App().settings.HelpFile;
  // A failure is reported to the user here, since the callers get no result back.
  if (!platform::help::showHelp(helpFile, command, contextId)) {
    platform::ui::messageBox("The help pages are missing: " + helpFile, platform::ui::kExclamation, Text(2));
  }
}

}  // namespace

std::string ShowOpenDialog(const std::string& defaultExtension, const std::string& title, int& filterIndex,
                           const std::string& filter, const std::string& startFolder) {
  return runDialog(false, defaultExtension, title, filterIndex, filter, startFolder);
}

std::string ShowSaveDialog(const std::string& defaultExtension, const std::string& title, int& filterIndex,
                           const std::string& filter, const std::string& startFolder) {
  return runDialog(true, defaultExtension, title, filterIndex, filter, startFolder);
}

PathParts ShowOpenDialogParts(const std::string& defaultExtension, const std::string& title, int& filterIndex,
                              const std::string& filter, const std::string& startFolder) {
  return SplitDialogPath(ShowOpenDialog(defaultExtension, title, filterIndex, filter, startFolder));
}

void ShowHelpContents() { showHelp(platform::help::kContents, 0); }
void ShowHelpOnHelp() { showHelp(platform::help::kHelpOnHelp, 0); }
void ShowHelpContext(int contextId) { showHelp(platform::help::kContext, contextId); }

}  // namespace quillan::shell

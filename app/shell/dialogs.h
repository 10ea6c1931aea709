// The file dialogs and help requests that every window of the program uses.
#pragma once

#include <string>

#include "layout.h"

class QWidget;

namespace quillan::shell {

// An open dialog; the chosen path, or empty when cancelled. filterIndex goes
// in as the filter to start with and comes back as the one chosen.
std::string ShowOpenDialog(const std::string& defaultExtension, const std::string& title, int& filterIndex,
                           const std::string& filter, const std::string& startFolder);
// The same as a save dialog, which asks before overwriting a file.
std::string ShowSaveDialog(const std::string& defaultExtension, const std::string& title, int& filterIndex,
                           const std::string& filter, const std::string& startFolder);
// An open dialog whose chosen path comes back in parts; all parts are empty
// when it is cancelled.
PathParts ShowOpenDialogParts(const std::string& defaultExtension, const std::string& title, int& filterIndex,
                              const std::string& filter, const std::string& startFolder);

void ShowHelpContents();
void ShowHelpOnHelp();
void ShowHelpContext(int contextId);

}  // namespace quillan::shell

// Start-up, settings and the recent-project list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quillan/platform/settings.h"
#include "state.h"

namespace quillan::shell {

// The registry keys of the two folders.
inline constexpr const char* kProjectsKey = "SOFTWARE\\Tarrow Systems\\Quillan\\1.1\\Projects";
inline constexpr const char* kRenderKey = "SOFTWARE\\Tarrow Systems\\Quillan\\1.1\\Render";

// The start procedure: string base, splash window, settings, hidden forms,
// main window. Returns once the main window is shown; the caller runs the
// event loop.
void Main();

// Fills the settings of state from the program folder and the settings store.
void LoadSettings(AppState& state);

// The text of a value: a string without its terminating zero, a number as
// decimal text, anything else (or a failure) empty. ok tells whether the
// value could be read.
std::string QueryRegistryValue(const platform::RegistryKey& key, std::string_view valueName, bool* ok = nullptr);
// The text of a value of a key of the user's settings store; empty on any
// failure. Reading needs no more than read access.
std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName);

// A folder setting made usable: '/' appended; an empty value falls back to
// fallback. A folder named by its full path is made when it is not there;
// a failure adds a sentence to problems.
std::string CompleteFolder(std::string value, const std::string& fallback, std::vector<std::string>& problems);
// Where a folder the program writes in (PROJECTS, RENDERS) is by default:
// in the program folder while the program may write there (a build tree
// keeps everything together), else in the user's data folder.
std::string DefaultFolder(const std::string& programFolder, const std::string& dataFolder, const std::string& name);

// Fills the recent items from the section "Projects" of the settings file.
void LoadRecentProjects(AppState& state);
// Moves path to the top of the recent list and writes the list back.
void AddRecentProject(AppState& state, std::string_view section, std::string_view prefix, const std::string& path);
void AddRecentProject(std::string_view section, std::string_view prefix, const std::string& path);

// Asks whether to quit and ends the program when the answer is OK.
void QuitProgram();

// The question asked before the program ends; true when it may end (the
// project is then closed).
bool ConfirmQuit(AppState& state);

// Shows the geometry libraries' memory-error box: a modal OK box with text
// (for example "Memory Error: ll_create_list") and caption (null: "DI-DUV
// Message"), owned by the window with the keyboard focus. Its signature is
// that of the libraries' message handler; without a running application the
// message goes to standard error.
extern "C" void ShowMemoryErrorBox(const char* text, const char* caption);

}  // namespace quillan::shell

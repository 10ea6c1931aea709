// The one shared program state, its reset, and the string-table texts by number.
#include "state.h"

#include "string_table.h"

namespace quillan::shell {

AppState& App() {
  static AppState state;
  return state;
}

void ResetApp() { App() = AppState{}; }

std::string Text(const AppState& state, int n) { return forms::resourceString(state.settings.StringBase + n); }

std::string Text(int n) { return Text(App(), n); }

bool ProjectIsOpen(const AppState& state) { return state.project.ProjectDb != 0 || state.project.ClosedForRendering; }

}  // namespace quillan::shell

// Message boxes, file dialogs, the wait cursor and the screen, for the
// program's windows. Each dialog goes through a responder that tests may
// replace, so that the logic behind a question runs without a screen; the
// default responder shows the real Qt dialog.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace quillan::platform::ui {

// Message box flags: one button set plus one icon, as the program's texts
// give them.
enum MessageFlags : unsigned {
  kOkOnly = 0,
  kOkCancel = 1,
  kAbortRetryIgnore = 2,
  kYesNoCancel = 3,
  kYesNo = 4,
  kRetryCancel = 5,
  kCritical = 16,
  kQuestion = 32,
  kExclamation = 48,
  kInformation = 64,
  kDefaultButton2 = 256,
};

// Answers.
enum MessageAnswer : int { kOk = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7 };

struct MessageRequest {
  std::string text;
  std::string title;  // empty: the application's name
  unsigned flags = kOkOnly;
  QWidget* owner = nullptr;  // null: the window with the keyboard focus
};

// Shows a modal message box and returns the button pressed (kCancel when the
// box is closed in another way, if it has a Cancel button).
int messageBox(const MessageRequest& request);
int messageBox(std::string_view text, unsigned flags = kOkOnly, std::string_view title = {});

using MessageResponder = std::function<int(const MessageRequest&)>;
// Replaces the responder; an empty function restores the real box.
void setMessageResponder(MessageResponder responder);

// One filter of a "description|pattern|description|pattern" list.
struct NameFilter {
  std::string description;
  std::vector<std::string> patterns;  // split at ';'
};
std::vector<NameFilter> parseFilter(std::string_view filter);
// Wildcard match ('*', '?') ignoring case; "*.*" matches every name.
bool matchesPattern(std::string_view name, std::string_view pattern);
// The Qt name-filter text for one filter: its patterns made to match either
// case ("*.DXF" becomes "*.[dD][xX][fF]").
std::string qtNameFilter(const NameFilter& filter);

struct FileDialogRequest {
  bool save = false;                // save dialog: asks before overwriting
  std::string defaultExtension;     // added when the typed name has none
  std::string title;
  std::string filter;               // "description|pattern|..."
  int filterIndex = 1;              // 1-based
  std::string startFolder;
  QWidget* owner = nullptr;
};

struct FileDialogResult {
  std::string path;     // empty: cancelled
  int filterIndex = 0;  // the filter chosen, 1-based
};

FileDialogResult fileDialog(const FileDialogRequest& request);

using FileDialogResponder = std::function<FileDialogResult(const FileDialogRequest&)>;
void setFileDialogResponder(FileDialogResponder responder);

// The hourglass pointer for the whole application; setting it twice needs
// only one reset.
void setWaitCursor(bool on);
bool waitCursorShown();

struct ScreenSize {
  int width = 0;   // pixels
  int height = 0;
};
ScreenSize screenSize();

// Window measures are given in twips: 15 to a pixel.
inline constexpr int kTwipsPerPixel = 15;
constexpr int twipsToPixels(int twips) {
  return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}
constexpr int pixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

}  // namespace quillan::platform::ui

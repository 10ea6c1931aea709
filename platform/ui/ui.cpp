// Message boxes, file dialogs and their filters, the wait cursor and the screen size.
#include "quillan/platform/ui.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cctype>

namespace quillan::platform::ui {
namespace {

// The one responder for the process, held in a function-local static so that it exists before its
// first use. An empty function means that the real box is shown.
MessageResponder& messageResponder() {
  static MessageResponder responder;
  return responder;
}

FileDialogResponder& fileResponder() {
  static FileDialogResponder responder;
  return responder;
}

// Takes the length from the view, so the text need not end in a zero byte; the bytes are read as
// UTF-8.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Falls back from the given widget to the window holding the focus, then to the active window. The
// result can still be null, which leaves the dialog without a parent.
QWidget* ownerOf(QWidget* owner) {
  if (owner) return owner;
  if (QWidget* focus = QApplication::focusWidget()) return focus->window();
  return QApplication::activeWindow();
}

QString titleOf(const std::string& title) {
  if (!title.empty()) return q(title);
  QString name = QGuiApplication::applicationDisplayName();
  return name.isEmpty() ? QStringLiteral("Quillan") : name;
}

int realMessageBox(const MessageRequest& r) {
  QMessageBox box(ownerOf(r.owner));
  box.setWindowTitle(titleOf(r.title));
  box.setText(q(r.text));
  box.setWindowModality(Qt::ApplicationModal);
  // The icon is a number in bits 4 to 6, not a set of flags: 48 is 16 and 32 together, so the
  // field is compared as a whole.
  switch (r.flags & 0x70u) {
    case kCritical: box.setIcon(QMessageBox::Critical); break;
    case kQuestion: box.setIcon(QMessageBox::Question); break;
    case kExclamation: box.setIcon(QMessageBox::Warning); break;
    case kInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  struct Choice {
    QMessageBox::StandardButton button;
    int answer;
  };
  // The order counts: position 1 is what kDefaultButton2 selects, and position 0 is the last
  // resort when no answer can be found.
  std::vector<Choice> choices;
  // The low three bits select the button set. For kYesNo + kQuestion + kDefaultButton2 = 292, they
  // give 4 and the icon field gives 32.
  switch (r.flags & 0x7u) {
    case kOkCancel: choices = {{QMessageBox::Ok, kOk}, {QMessageBox::Cancel, kCancel}}; break;
    case kAbortRetryIgnore:
      choices = {{QMessageBox::Abort, kAbort}, {QMessageBox::Retry, kRetry}, {QMessageBox::Ignore, kIgnore}};
      break;
    case kYesNoCancel: choices = {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}, {QMessageBox::Cancel, kCancel}}; break;
    case kYesNo: choices = {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}}; break;
    case kRetryCancel: choices = {{QMessageBox::Retry, kRetry}, {QMessageBox::Cancel, kCancel}}; break;
    default: choices = {{QMessageBox::Ok, kOk}}; break;
  }
  QMessageBox::StandardButtons buttons;
  for (const Choice& c : choices) buttons |= c.button;
  box.setStandardButtons(buttons);
  // A second default needs a second button, so the flag has no effect on a box with OK alone.
  std::size_t def = (r.flags & kDefaultButton2) && choices.size() > 1 ? 1 : 0;
  box.setDefaultButton(choices[def].button);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // Translates Qt's button back into the program's answer number. The clicked button is null when
  // the box closed without one.
  for (const Choice& c : choices) {
    if (clicked && box.standardButton(clicked) == c.button) return c.answer;
  }
  // Closed without a button: the Cancel answer where there is one.
  for (const Choice& c : choices) {
    if (c.answer == kCancel || c.answer == kNo) return c.answer;
  }
  // Reached only by sets with neither Cancel nor No: Abort/Retry/Ignore yields kAbort and a plain
  // box yields kOk.
  return choices.front().answer;
}

char lowerAscii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool globMatch(std::string_view name, std::string_view pattern) {
  // Iterative wildcard match with one backtrack point: linear in practice.
  std::size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the star and where its match began, letting it stand for nothing at first. A
      // later mismatch returns here.
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // Lets the last star swallow one more character and retries the rest. For "a.dxf.dxf"
      // against "*.dxf", the first ".dxf" uses up the pattern too early, and the star grows until
      // it covers "a.dxf".
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here; only stars, which may match nothing, could be left over in the
  // pattern.
  return p == pattern.size();
}

std::string trimmed(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

int messageBox(const MessageRequest& request) {
  if (messageResponder()) return messageResponder()(request);
  return realMessageBox(request);
}

int messageBox(std::string_view text, unsigned flags, std::string_view title) {
  return messageBox(MessageRequest{std::string(text), std::string(title), flags, nullptr});
}

void setMessageResponder(MessageResponder responder) { messageResponder() = std::move(responder); }

// Splits at the bars first and pairs the pieces afterwards. "DXF|*.dxf;*.dxb|All|*.*" gives two
// filters, the first with two patterns.
std::vector<NameFilter> parseFilter(std::string_view filter) {
  std::vector<NameFilter> filters;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The test includes the end position so that an empty last piece is counted as well. An empty
  // text gives one empty piece, which forms no pair and so no filter.
  while (start <= filter.size()) {
    std::size_t bar = filter.find('|', start);
    if (bar == std::string_view::npos) bar = filter.size();
    parts.emplace_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  // A description without a pattern after it is dropped.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    NameFilter f;
    f.description = parts[i];
    std::string_view pats = parts[i + 1];
    std::size_t s = 0;
    while (s <= pats.size()) {
      std::size_t semi = pats.find(';', s);
      if (semi == std::string_view::npos) semi = pats.size();
      std::string one = trimmed(pats.substr(s, semi - s));
      if (!one.empty()) f.patterns.push_back(one);
      s = semi + 1;
    }
    // A filter whose patterns are all blank shows every file rather than none.
    if (f.patterns.empty()) f.patterns.push_back("*");
    filters.push_back(std::move(f));
  }
  return filters;
}

bool matchesPattern(std::string_view name, std::string_view pattern) {
  // Taken literally, "*.*" would ask for a dot and miss a name such as "README".
  if (pattern == "*.*" || pattern == "*") return true;
  return globMatch(name, pattern);
}

std::string qtNameFilter(const NameFilter& filter) {
  std::string out = filter.description + " (";
  bool first = true;
  for (const std::string& p : filter.patterns) {
    if (!first) out += ' ';
    first = false;
    // Qt matches literally, so the pattern for all files is handed over as a single star.
    if (p == "*.*") {
      out += '*';
      continue;
    }
    for (char c : p) {
      if (std::isalpha(static_cast<unsigned char>(c))) {
        out += '[';
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out += ']';
      } else {
        out += c;
      }
    }
  }
  return out + ")";
}

FileDialogResult fileDialog(const FileDialogRequest& r) {
  if (fileResponder()) return fileResponder()(r);
  QFileDialog dialog(ownerOf(r.owner), q(r.title));
  // Qt's own dialog is needed for the column layout below, which looks up a child widget of it.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  std::string folder = r.startFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!folder.empty()) dialog.setDirectory(q(folder));
  if (!r.defaultExtension.empty()) dialog.setDefaultSuffix(q(r.defaultExtension));
  // Room for every column of the file list: the names take what the size,
  // type and date leave.
  dialog.setViewMode(QFileDialog::Detail);
  const QScreen* screen = QGuiApplication::primaryScreen();
  // At most nine tenths of the usable screen: 800 by 600 leaves 720 by 540, so the dialog becomes
  // 720 by 480.
  const QSize room = screen ? screen->availableGeometry().size() * 9 / 10 : QSize(760, 480);
  dialog.resize(std::min(760, room.width()), std::min(480, room.height()));
  // The list is found by the object name Qt gives it; if there is none, the columns keep their
  // default widths.
  if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  QStringList names;
  for (const NameFilter& f : parseFilter(r.filter)) names << q(qtNameFilter(f));
  if (!names.isEmpty()) {
    dialog.setNameFilters(names);
    // Turns the 1-based index into a list position; a number out of range selects the first
    // filter.
    int index = r.filterIndex >= 1 && r.filterIndex <= names.size() ? r.filterIndex - 1 : 0;
    dialog.selectNameFilter(names[index]);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  FileDialogResult result;
  result.path = dialog.selectedFiles().first().toStdString();
  // With the details hidden the dialog reports the description alone.
  QString chosen = dialog.selectedNameFilter();
  std::vector<NameFilter> filters = parseFilter(r.filter);
  // The requested index stands unless the chosen text matches one of the filters.
  result.filterIndex = r.filterIndex;
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (chosen == names[i] || chosen == q(filters[static_cast<std::size_t>(i)].description)) {
      result.filterIndex = static_cast<int>(i) + 1;
      break;
    }
  }
  return result;
}

void setFileDialogResponder(FileDialogResponder responder) { fileResponder() = std::move(responder); }

namespace {
bool& waitShown() {
  static bool shown = false;
  return shown;
}
}  // namespace

// Qt keeps override cursors on a stack. Returning when nothing changes keeps this function to one
// entry there, so that a single reset removes it.
void setWaitCursor(bool on) {
  if (on == waitShown()) return;
  waitShown() = on;
  // Without a GUI application only the state is recorded, which waitCursorShown() still reports.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  if (on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else QGuiApplication::restoreOverrideCursor();
}

bool waitCursorShown() { return waitShown(); }

ScreenSize screenSize() {
  // Both a missing GUI application and a missing screen give 0 by 0, so callers must be ready for
  // a zero size.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  QSize s = screen->size();
  return {s.width(), s.height()};
}

}  // namespace quillan::platform::ui

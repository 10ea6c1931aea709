// The help window: contents, help on help and context pages from the HELP FILES folder.
#include "quillan/platform/help.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/stat.h>

#include "quillan/platform/profile.h"

namespace quillan::platform::help {
namespace {

// Turns a help request into a page file and shows it in one reused window. resolve looks the
// command up in contexts.ini beside the help file and gives back either the path of an existing
// page or an error text. showHelp resolves the contents first, then the request, and falls back to
// the contents with the error as a note. The window lives behind window(), which showHelp fills
// when needed and which the two query functions at the end read without creating anything.
bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Pages named in the map are file names inside the help folder; anything that
// would lead out of it is refused.
bool safePageName(const std::string& name) {
  // The ".." test looks anywhere in the name, so "a..b.htm" is refused as well as "../b.htm". An
  // empty name fails here too, which pageNamed reports as a request without a page.
  return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

class HelpWindow : public QWidget {
 public:
  HelpWindow() {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Quillan Help"));
    resize(720, 560);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    contents_ = new QPushButton(QStringLiteral("&Contents"), this);
    back_ = new QPushButton(QStringLiteral("&Back"), this);
    forward_ = new QPushButton(QStringLiteral("&Forward"), this);
    bar->addWidget(contents_);
    bar->addWidget(back_);
    bar->addWidget(forward_);
    bar->addStretch(1);
    layout->addLayout(bar);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("HelpNote"));
    note_->hide();
    layout->addWidget(note_);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    browser_->setOpenExternalLinks(false);
    layout->addWidget(browser_, 1);
    connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    // The browser's history signals drive the enabled state of both buttons. They fire when the
    // history changes, hence the explicit disabling further down for the time before the first
    // page.
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QPushButton::setEnabled);
    // contentsPage_ is read at the moment of the click, so the button follows the latest
    // setContents call. The empty note hides one left from an earlier request.
    connect(contents_, &QPushButton::clicked, this, [this] {
      if (!contentsPage_.empty()) showPage(contentsPage_, {});
    });
    back_->setEnabled(false);
    forward_->setEnabled(false);
  }

  // setSource adds the page to the browser's history, which is what Back and Forward walk through.
  // Raising and activating matter when the window is already open behind others.
  void showPage(const std::string& page, const std::string& note) {
    browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(page)));
    note_->setText(QString::fromStdString(note));
    note_->setVisible(!note.empty());
    QWidget::show();
    raise();
    activateWindow();
  }

  // Asks the browser instead of remembering the last request, so the answer follows links and
  // history steps the user has taken since.
  std::string page() const { return browser_->source().toLocalFile().toStdString(); }
  void setContents(std::string page) { contentsPage_ = std::move(page); }

 private:
  QTextBrowser* browser_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* contents_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* forward_ = nullptr;
  std::string contentsPage_;
};

// The QPointer turns null by itself when the widget is destroyed, so callers test it before use
// and showHelp can build a new window.
QPointer<HelpWindow>& window() {
  static QPointer<HelpWindow> w;
  return w;
}

// Fills exactly one member of the Topic, page or error; showHelp relies on an empty page meaning
// failure. The text in what completes the message: "context 12" gives "The help has no page for
// context 12."
Topic pageNamed(const std::string& folder, const std::string& name, const std::string& what) {
  if (!safePageName(name)) return {{}, "The help has no page for " + what + "."};
  std::string path = folder + "/" + name;
  if (!isFile(path)) return {{}, "The help page " + name + " is missing."};
  return {path, {}};
}

}  // namespace

Topic resolve(const std::string& helpFile, int command, int contextId) {
  // For "/a/help.htm" the folder is "/a"; for a bare "help.htm" it is ".", so the map is then
  // sought in the current directory.
  std::string folder = folderOf(helpFile);
  std::string map = folder + "/contexts.ini";
  switch (command) {
    case kContents: {
      std::string name = profile::readString(map, "Pages", "Contents", "");
      // The help file itself serves as contents when the map names none. A contents page that is
      // named but absent is an error and does not fall back to helpFile.
      if (name.empty()) {
        if (!isFile(helpFile)) return {{}, "The help file " + helpFile + " is missing."};
        return {helpFile, {}};
      }
      return pageNamed(folder, name, "the contents");
    }
    case kHelpOnHelp:
      return pageNamed(folder, profile::readString(map, "Pages", "HelpOnHelp", ""), "help on help");
    case kContext:
      return pageNamed(folder, profile::readString(map, "Contexts", std::to_string(contextId), ""),
                       "context " + std::to_string(contextId));
    default:
      return {{}, "Unknown help command " + std::to_string(command) + "."};
  }
}

bool showHelp(const std::string& helpFile, int command, int contextId) {
  // The contents are resolved for each request, as they are both the fallback and the target of
  // the window's Contents button.
  Topic contents = resolve(helpFile, kContents);
  Topic topic = command == kContents ? contents : resolve(helpFile, command, contextId);
  std::string note;
  if (topic.page.empty()) {
    // With no contents to fall back on, this returns before a window is made or an open one is
    // changed.
    if (contents.page.empty()) return false;
    note = topic.error;
    topic = contents;
  }
  if (!window()) window() = new HelpWindow;
  window()->setContents(contents.page);
  window()->showPage(topic.page, note);
  return true;
}

QWidget* helpWindow() { return window(); }

std::string shownPage() { return window() ? window()->page() : std::string(); }

}  // namespace quillan::platform::help

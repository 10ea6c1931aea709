// Start-up: splash, settings and the main window; the quit question and the memory-error box.
#include "startup.h"

#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "procedures.h"
#include "quillan/kern.h"
#include "quillan/platform/ui.h"
#include "controls.h"
#include "string_table.h"
#include "windows.h"

namespace quillan::shell {

void Main() {
  AppState& state = App();
  state.settings.StringBase = std::atoi(forms::resourceString(0).c_str());
  // The geometry libraries report allocation failures and their own faults
  // through this box.
  tg_set_memerr_handler(&ShowMemoryErrorBox);
  tg_set_internal_error_handler(&ShowMemoryErrorBox);
  QCoreApplication::setApplicationName(QString::fromStdString(Text(state, 2)));
  // Every window, the viewers' frames among them, wears the program's own icon.
  forms::initFormResources();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillan.svg")));

  Forms& f = LoadedForms();
  f.splash = new frmSplash(state);
  f.splash->show();
  f.splash->repaint();
  QCoreApplication::processEvents();

  state.project.OpenViewerCount = 0;
  state.editor.WireframeLoadCount = 0;
  platform::ui::setWaitCursor(true);
  const std::string& program = platform::Settings::instance().programFolder();
  if (::chdir(program.c_str()) != 0) std::perror(program.c_str());
  LoadSettings(state);
  state.run.BatchRunning = 0;

  // The dialogs are loaded hidden; those of the set-up editors come with them.
  if (!f.about) f.about = new frmAbout(state);

  f.main = new frmMain(state);
  f.main->setAttribute(Qt::WA_DeleteOnClose, false);
  f.main->Load();
  f.main->show();
  delete f.splash;
  f.splash = nullptr;
  for (const std::string& problem : state.settings.Problems) {
    platform::ui::messageBox(problem, platform::ui::kExclamation, Text(state, 2));
  }
}

bool ConfirmQuit(AppState& state) {
  std::string question = Text(state, 51);
  // Queued jobs live only as long as the program: quitting drops them.
  if (const std::size_t jobs = state.run.BatchJobs.size(); jobs > 0) {
    question += "\n\n" + (jobs == 1 ? std::string("One batch job is queued and has not been rendered")
                                      : std::to_string(jobs) + " batch jobs are queued and have not been rendered") +
                ": quitting drops " + (jobs == 1 ? "it" : "them") + ". Start Batch Render renders the queue first.";
  }
  int answer = platform::ui::messageBox(question, platform::ui::kOkCancel | platform::ui::kExclamation, Text(state, 52));
  if (answer != platform::ui::kOk) return false;
  CloseProject();
  return true;
}

void QuitProgram() {
  platform::ui::setWaitCursor(false);
  if (frmMain* m = LoadedForms().main) m->close();
}

extern "C" void ShowMemoryErrorBox(const char* text, const char* caption) {
  const char* shownCaption = caption ? caption : "DI-DUV Message";
  const char* shownText = text ? text : "Memory Error: ";
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
    return;
  }
  // No exception may leave this function: it is called from the libraries'
  // flat interface. A box that cannot be shown (no memory left for it) still
  // leaves the message, and why the box failed, on standard error.
  try {
    platform::ui::messageBox(platform::ui::MessageRequest{shownText, shownCaption, platform::ui::kOkOnly, nullptr});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s (the message box could not be shown: %s)\n", shownCaption, shownText, e.what());
  }
}

}  // namespace quillan::shell

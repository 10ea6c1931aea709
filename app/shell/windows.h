// The windows of the start-up and the main window. The widgets only apply
// what the controllers (layout.h, startup.h) decide.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QWidget>

#include "state.h"
#include "ui_frmAbout.h"
#include "ui_frmMain.h"
#include "ui_frmSplash.h"

namespace quillan::shell {

class frmSplash : public QWidget {
  Q_OBJECT
 public:
  explicit frmSplash(AppState& state);
  Ui::frmSplash ui;
};

class frmAbout : public QDialog {
  Q_OBJECT
 public:
  explicit frmAbout(AppState& state);
  Ui::frmAbout ui;
};

class frmMain : public QMainWindow {
  Q_OBJECT
 public:
  explicit frmMain(AppState& state);
  ~frmMain() override;

  // The form's Load: caption, size and place, recent list.
  void Load();
  void LayoutToolBars();
  void LayoutMainPanels();
  void ShowWireframeEditor();
  void ShowRenderer();
  // Shows the recent list of the state in the File menu.
  void ShowRecentProjects();
  // The status panel's message.
  void SetStatus(const QString& text);
  // The slot of the active viewer window (its tag), 0 when there is none.
  int ActiveViewerSlot() const;
  // Tool button 6 beside button 13 while jobs are queued.
  void ShowBatchButton(bool shown);
  // The commands that read or write a database.
  void SetDatabaseCommandsEnabled(bool enabled);
  // List1 and txtMaterial as the material panel has them.
  void ShowMaterialPanel();
  void BeginRegenProgress(int objects);
  void StepRegenProgress(int value);
  void EndRegenProgress();

  Ui::frmMain ui;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void connectCommands();
  void rendererButton(int index);
  void arrangeViewers(int how);
  void fillWindowMenu();
  void onClientResized();
  void placeBatchButton();
  void connectMaterialList();

  AppState& state_;
  bool closing_ = false;
  bool batchButtonShown_ = false;
  bool fillingList_ = false;
};

// The forms of the running program (null until loaded).
struct Forms {
  frmSplash* splash = nullptr;
  frmAbout* about = nullptr;
  frmMain* main = nullptr;
};
Forms& LoadedForms();

// Window-wide operations other windows call by name.
void LayoutToolBars();
void ShowAbout();

}  // namespace quillan::shell

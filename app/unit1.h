// The main window: its controls as named members, the event handlers, and
// the methods that hand the window's requests to the core.
//
// Every handler runs through RunGuarded: a failure (Error or any
// std::exception) ends the handler where it happens and is shown in the
// error box; the window goes on. Handlers of the installed-mods page are in
// installed_page.cc, those of the download page in download_page.cc, those
// of the profiles page in profiles_page.cc.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/details_pane.h"
#include "app/dialogs.h"
#include "app/progress_window.h"
#include "app/window_prompt.h"
#include "catalogue/catalogue.h"
#include "catalogue/launch.h"
#include "catalogue/load_order.h"
#include "online/catalogues.h"
#include "online/download.h"
#include "online/online_catalogue.h"
#include "patch/patch_engine.h"
#include "platform/error.h"
#include "platform/game_folder.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPoint;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QToolButton;
class QAction;
class QMenu;
class QPoint;

namespace mirvald {

class GifView;
class SkinListBox;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // dir: the game folder; dialogs: asks and reports for the window (must
  // outlive it); catalogue_url: the address of the online catalogue when
  // .\mirvald.ini names none.
  // Runs FormCreate.
  TForm1(GameFolder dir, Dialogs& dialogs,
         std::string catalogue_url = CatalogueUrl(), QWidget* parent = nullptr);
  ~TForm1() override;

  // --- controls of the window (object name = member name) ---
  QTabWidget* spSkinPageControl1;
  QLabel* spSkinStdLabel2;     // the warning line
  QPushButton* spSkinButton2;  // the launch button
  QWidget* spSkinTabSheet1;    // "Список модов"
  QWidget* spSkinTabSheet3;    // "Скачать мод"
  QWidget* spSkinTabSheet4;    // "Профили"
  QWidget* spSkinTabSheet2;    // "О программе"

  // installed-mods page
  SkinListBox* spSkinCheckListBox1;
  // The list's context menu (spSkinPopupMenu1, below) begins with the four
  // moves and this item (installed_order.cc).
  QAction* MarkedOnlyItem = nullptr;  // "Запускать только отмеченные моды"
  QToolButton* spSkinSpeedButton1;
  QToolButton* spSkinSpeedButton2;
  QToolButton* spSkinSpeedButton3;
  QToolButton* spSkinSpeedButton4;
  QToolButton* spSkinSpeedButton5;
  QLabel* spSkinStdLabel1;   // "Скриншот мода:"
  GifView* RxGIFAnimator1;   // transparent
  QLabel* spSkinStdLabel10;  // "Автор:"
  QLabel* spSkinStdLabel14;  // author
  QLabel* spSkinStdLabel11;  // "Версия:"
  QLabel* spSkinStdLabel15;  // mod version
  QLabel* spSkinStdLabel12;  // "Версия игры:"
  QLabel* spSkinStdLabel16;  // game version
  QLabel* spSkinStdLabel21;  // "Тип мода:"
  QLabel* spSkinStdLabel20;  // mod type
  QLabel* spSkinStdLabel13;  // "Доп. информация:"
  QPlainTextEdit* spSkinMemo22;
  QScrollBar* spSkinScrollBar4;

  // download page
  SkinListBox* spSkinListBox1;
  QPushButton* spSkinButton1;  // "Установить"
  QLabel* spSkinStdLabel9;     // "Скриншот мода:"
  GifView* RxGIFAnimator2;     // opaque
  QLabel* spSkinStdLabel4;     // "Автор:"
  QLabel* spSkinStdLabel3;     // author
  QLabel* spSkinStdLabel5;     // "Версия:"
  QLabel* spSkinStdLabel6;     // mod version
  QLabel* spSkinStdLabel8;     // "Версия игры:"
  QLabel* spSkinStdLabel7;     // game version
  QLabel* spSkinStdLabel18;    // "Тип мода:"
  QLabel* spSkinStdLabel19;    // mod type
  QLabel* spSkinStdLabel17;    // "Доп. информация:"
  QPlainTextEdit* spSkinMemo21;
  QScrollBar* spSkinScrollBar2;

  // profiles page: the list (the active profile marked) and its buttons
  SkinListBox* spSkinListBox2;
  QLabel* spSkinStdLabel22;  // "Пакеты модов общие для всех профилей."
  QPushButton* spSkinButton3;  // "Создать"
  QPushButton* spSkinButton4;  // "Копировать"
  QPushButton* spSkinButton5;  // "Переименовать"
  QPushButton* spSkinButton6;  // "Удалить"
  QPushButton* spSkinButton7;  // "Сделать активным"
  QPushButton* spSkinButton8;  // "Экспорт сборки..."
  QPushButton* spSkinButton9;  // "Импорт сборки..."
  // The installed-mods list's context menu, and its item that opens the
  // dialog of the selected mod's changes (change_marks.cc).
  QMenu* spSkinPopupMenu1 = nullptr;
  QAction* ChangesItem = nullptr;

  // About page
  QPlainTextEdit* spSkinMemo1;
  QScrollBar* spSkinScrollBar1;

  // The package file-open dialog's settings.
  const OpenDialogSettings spSkinOpenDialog1;

  // --- methods over the core ---
  void CMD(std::string_view line);
  void unzip(std::string_view package_path);
  // Installs a package (a name of the game folder or a native path),
  // shows the core's report in a message box, refreshes the list after a
  // successful installation.
  void InstallMod(std::string_view package_path);
  // Rebuilds the installed-mods list from .\modlist.ini.
  void RefreshModList();
  // Rebuilds the profiles page's list, the active profile first.
  void RefreshProfiles();
  // Installs what the user gave (a native path): a package as InstallMod
  // does; a plain archive or a folder through a package made of its
  // gamedata (asking which gamedata folders where there are several), a
  // refusal shown in a message box (app/install_any.cc).
  void InstallAny(const std::string& native);
  // Where the launch of the list (all entries, or the marked ones) would
  // not meet the mods' requirements, asks with "Launch anyway" and Cancel;
  // true to go on (app/launch_question.cc).
  bool ConfirmLaunchProblems(bool marked_only);

  // --- event handlers ---
  void FormCreate();
  void FormClose();
  void spSkinButton2Click();
  void spSkinCheckListBox1ListBoxClick();
  void spSkinSpeedButton1Click();
  void spSkinSpeedButton2Click();
  void spSkinSpeedButton3Click();
  void spSkinSpeedButton4Click();
  void spSkinSpeedButton5Click();
  void spSkinPageControl1Change();
  void spSkinListBox1ListBoxClick();
  void spSkinButton1Click();
  // The load order and the list's context menu (installed_order.cc).
  void spSkinCheckListBox1Move(int from, int to);
  // The moves' items enabled for the selected entry, the check item set.
  void UpdateOrderItems();
  void MoveSelectedMod(MoveKind kind);
  void MarkedOnlyItemClick(bool on);
  // Asked by the launch before it moves files out of gamedata: the first
  // time in a game folder, a question with OK and Cancel.
  bool ConfirmSave(const SavePlan& plan);
  // profiles page (profiles_page.cc)
  void spSkinButton3Click();
  void spSkinButton4Click();
  void spSkinButton5Click();
  void spSkinButton6Click();
  void spSkinButton7Click();
  void spSkinButton8Click();
  void spSkinButton9Click();

  // Fetches and installs a section of an online catalogue's file (updating
  // a mod installed in another version); a failure shown in a message box,
  // then false.
  bool InstallOfferedSection(const std::string& catalogue,
                             const std::string& section);
  // The record of changes on the installed-mods page (change_marks.cc):
  // marks the entries whose changes the selected mod overrides and those
  // that override its changes (none without a current record); the
  // context menu; the dialog of the selected mod's changes; a rebuild of
  // gamedata without starting the game (false when it failed or was
  // cancelled, the error shown).
  void ShowChangeMarks();
  void spSkinCheckListBox1ContextPopup(const QPoint& at);
  void ChangesItemClick();
  bool RebuildGamedata();
  // The entries a launch applies, in list order: under marked-only the
  // entries marked as the list shows them.
  std::vector<std::string> LaunchNames() const;

  // Names the download page's entries of installed mods that the online
  // catalogue offers in another version: "NAME (установлена VERSION)".
  void LabelUpdates();

  // The one guard of every handler.
  void RunGuarded(const std::function<void()>& handler);

  // A message box with the program's report (bytes, shown as DisplayUtf8).
  void ShowMessage(std::string_view text);
  // The error box for a failure (its message and reason are bytes).
  void ShowError(const Error& error);
  // The error box for a failure of the launch: the message and its reason,
  // and a line naming where it happened ("mod 'NAME', main.patch line N").
  void ShowLaunchError(const Error& error, const LaunchPosition& at);

  // DownloadChecked with the progress window (what: the first line of its
  // text, the address below it, then the bytes and the rate); its cancel
  // button makes it kCancelled.
  DownloadOutcome Fetch(std::string_view url, std::string_view target,
                        const QString& what, const DownloadCheck& check = {});
  // The message box text (bytes) for a download that did not end in place,
  // its reason on a second line; nothing for one the player cancelled.
  void ShowDownloadFailure(std::string_view text,
                           const DownloadOutcome& outcome);

  const GameFolder& game_folder() const { return dir_; }
  PatchEngine& engine() { return engine_; }
  // The progress window of the downloads and the launch.
  ProgressWindow& progress() { return progress_; }

  // The native path of a name of the game folder; a name that names
  // nothing comes back as written (opening it then fails).
  std::string NativePath(std::string_view name) const;

  // The placeholder picture (a native path) shown when the game folder has
  // no ".\noimg.gif" of its own; empty (the default): none.
  void SetPlaceholderFallback(std::string native_path) {
    placeholder_fallback_ = std::move(native_path);
  }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Files and folders dropped onto the window are installed (InstallAny).
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildWindow();
  void BuildInstalledPage();
  void BuildDownloadPage();
  void BuildProfilesPage();
  void BuildAboutPage();
  void BuildInstalledListMenu();
  // The name of the profile selected on the profiles page; empty (with a
  // message) when none is.
  std::string SelectedProfile();
  void ConnectHandlers();
  void BuildChangesMenu();
  // Connects a signal to a handler through the guard.
  template <typename Signal, typename Sender>
  void Handle(Sender* sender, Signal signal, void (TForm1::*handler)());

  // The catalogue file of a download-page entry.
  const std::string& OfferFile(int row) const;
  // Each page's details pane, over its controls above.
  const DetailsPane installed_details_{
      spSkinStdLabel1,  RxGIFAnimator1,   spSkinStdLabel10, spSkinStdLabel14,
      spSkinStdLabel11, spSkinStdLabel15, spSkinStdLabel12, spSkinStdLabel16,
      spSkinStdLabel21, spSkinStdLabel20, spSkinStdLabel13, spSkinMemo22,
      spSkinScrollBar4};
  const DetailsPane download_details_{
      spSkinStdLabel9,  RxGIFAnimator2,   spSkinStdLabel4,  spSkinStdLabel3,
      spSkinStdLabel5,  spSkinStdLabel6,  spSkinStdLabel8,  spSkinStdLabel7,
      spSkinStdLabel18, spSkinStdLabel19, spSkinStdLabel17, spSkinMemo21,
      spSkinScrollBar2};

  GameFolder dir_;
  Dialogs& dialogs_;
  std::string catalogue_url_;
  // The catalogues the download page read, and the one of each entry.
  std::vector<FetchedCatalogue> catalogues_;
  std::vector<size_t> offer_catalogue_;
  ProgressWindow progress_;
  WindowShellPrompt prompt_;
  PatchEngine engine_;
  std::string placeholder_fallback_;
  bool centred_ = false;
  // A close asked for while an operation ran: done when it has ended.
  bool close_pending_ = false;
  // The launch's progress text says that it stops after this package.
  bool stopping_shown_ = false;
};

// Bytes of a label's or text box's text (UTF-8), and the reverse for
// display. Text boxes show line breaks as LF; stored text uses CR LF.
std::string LabelBytes(const QLabel* label);
void SetLabelBytes(QLabel* label, std::string_view bytes);
std::string MemoBytes(const QPlainTextEdit* memo);
void SetMemoBytes(QPlainTextEdit* memo, std::string_view bytes);

}  // namespace mirvald

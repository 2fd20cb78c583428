/*
 * Builds the mod manager's main window and runs its operations. The constructor creates the pages,
 * connects the signals and then fills the lists through FormCreate. Handlers connected through
 * Handle run inside RunGuarded, which shows what they throw, ends the progress and prompt windows,
 * and carries out a close that had to wait. The launch and closeEvent share progress_: while it
 * runs, closing the window only cancels the operation and sets close_pending_. Text from packages
 * is kept as bytes and converted with DisplayUtf8 where it is shown.
 */
#include "app/unit1.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "app/about_text.h"
#include "app/details_pane.h"
#include "app/gif_view.h"
#include "app/memo_scroll.h"
#include "app/skin.h"
#include "app/skin_list_box.h"
#include "app/value_label.h"
#include "catalogue/catalogue.h"
#include "catalogue/game_settings.h"
#include "catalogue/launch.h"
#include "mirvald_version.h"
#include "platform/error.h"
#include "platform/text.h"

namespace mirvald {
namespace {

// The main window's own caption: the title and "v." with the version's
// major and minor numbers.
std::string WindowCaption() {
  return std::string(kApplicationTitle) + " v." + std::string(kShortVersion);
}

// The controls are placed by hand to fill this area: the pages take the first 361 pixels, the
// warning starts at 369, and the launch button spans 392 to 417, leaving 5 below it.
constexpr int kClientWidth = 507;
constexpr int kClientHeight = 422;

QString Qs(std::string_view utf8) {
  // The length is passed because a string_view need not end in a zero byte.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The progress window's text while the launch applies a package.
QString LaunchText(const LaunchStep& step) {
  // Only the name is converted, since its bytes may be in another encoding; the rest is UTF-8
  // already. Step 2 of 5 reads "Применение мода 2 из 5:" with the name on the next line.
  return Qs("Применение мода " + std::to_string(step.index) + " из " +
            std::to_string(step.count) + ":\n" + DisplayUtf8(step.name));
}

// The parent owns the widget. The object name is what style sheet selectors and findChild go by,
// so renaming one can silently lose its styling.
template <typename W>
W* Make(QWidget* parent, const char* name) {
  auto* widget = new W(parent);
  widget->setObjectName(name);
  return widget;
}

QToolButton* ToolButton(QWidget* page, const char* name, const char* picture,
                        const char* hint, int x, int y, int w, int h) {
  QToolButton* button = Make<QToolButton>(page, name);
  button->setGeometry(x, y, w, h);
  button->setIcon(SkinIcon(picture));
  button->setIconSize(QSize(17, 17));
  button->setToolTip(QString::fromUtf8(hint));
  // Tab reaches the button, but a click does not take the focus away from the list, whose selected
  // entry the buttons work with.
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

}  // namespace

// Gives the shown text as UTF-8. Where DisplayUtf8 altered the bytes passed to SetLabelBytes, the
// original ones do not come back.
std::string LabelBytes(const QLabel* label) {
  return label->text().toStdString();
}

void SetLabelBytes(QLabel* label, std::string_view bytes) {
  const QString text = QString::fromStdString(DisplayUtf8(bytes));
  // QLabel::setText is not virtual, so calling it through the base pointer would bypass the
  // ValueLabel; it has to be recognised and given its value through SetValue.
  if (auto* value = qobject_cast<ValueLabel*>(label)) {
    value->SetValue(text);
  } else {
    label->setText(text);
  }
}

// The text box separates lines with a single line feed, and the result uses a carriage return and
// a line feed: the three bytes of "a\nb" become the four of "a\r\nb".
std::string MemoBytes(const QPlainTextEdit* memo) {
  std::string text = memo->toPlainText().toStdString();
  std::string bytes;
  bytes.reserve(text.size());
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

// Brings the line ends to the single line feed that the text box works with. Both a pair and a
// lone carriage return become one break, so "a\r\nb\rc" shows three lines. MemoBytes then returns
// pairs throughout, not the mixture that was put in.
void SetMemoBytes(QPlainTextEdit* memo, std::string_view bytes) {
  std::string shown = DisplayUtf8(bytes);
  std::string text;
  text.reserve(shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\r') {
      text += '\n';
      // Skips the second half of a pair, which would otherwise add an empty line. The bound is
      // tested first, for a text that ends in a carriage return.
      if (i + 1 < shown.size() && shown[i + 1] == '\n') ++i;
    } else {
      text += shown[i];
    }
  }
  memo->setPlainText(QString::fromStdString(text));
}

TForm1::TForm1(GameFolder dir, Dialogs& dialogs, std::string catalogue_url,
               QWidget* parent)
    : QWidget(parent),
      spSkinOpenDialog1{QString::fromUtf8("Открыть мод"),
                        QString::fromUtf8("M.I.R.V.A.L.D. Mods"),
                        QString::fromUtf8("*.mvmd *.zip *.7z *.rar")},
      dir_(std::move(dir)),
      dialogs_(dialogs),
      catalogue_url_(std::move(catalogue_url)),
      progress_(this, Qs(kApplicationTitle), std::chrono::milliseconds(500)),
      prompt_(this, dialogs_, Qs(kApplicationTitle)),
      engine_(dir_, prompt_) {
  prompt_.set_outer(&progress_);
  BuildWindow();
  setAcceptDrops(true);
  // Connected only after the window is built: adding the first tab already emits currentChanged,
  // and a handler run then would find pages without their controls.
  ConnectHandlers();
  BuildChangesMenu();
  // Guarded like the other handlers, so a folder that cannot be prepared leads to an error box and
  // not to an exception out of the constructor.
  RunGuarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::BuildWindow() {
  setObjectName("Form1");
  // A subclass of QWidget paints a style sheet's background only with this attribute.
  setAttribute(Qt::WA_StyledBackground, true);
  setWindowTitle(Qs(WindowCaption()));
  // With CustomizeWindowHint the title bar gets just the parts listed. No maximize button is among
  // them, because the layout has one fixed size.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kClientWidth, kClientHeight);

  spSkinPageControl1 = Make<QTabWidget>(this, "spSkinPageControl1");
  spSkinPageControl1->setGeometry(0, 0, 507, 361);
  spSkinPageControl1->setDocumentMode(false);
  spSkinPageControl1->setUsesScrollButtons(false);

  // Created without a parent, since addTab hands each page to the tab widget. The order of the
  // addTab calls, not the number in the name, gives a page its index: spSkinTabSheet2 is added
  // last and has index 3.
  spSkinTabSheet1 = new QWidget;
  spSkinTabSheet1->setObjectName("spSkinTabSheet1");
  spSkinTabSheet3 = new QWidget;
  spSkinTabSheet3->setObjectName("spSkinTabSheet3");
  spSkinTabSheet4 = new QWidget;
  spSkinTabSheet4->setObjectName("spSkinTabSheet4");
  spSkinTabSheet2 = new QWidget;
  spSkinTabSheet2->setObjectName("spSkinTabSheet2");
  spSkinPageControl1->addTab(spSkinTabSheet1,
                             QString::fromUtf8("Список модов"));
  spSkinPageControl1->addTab(spSkinTabSheet3, QString::fromUtf8("Скачать мод"));
  spSkinPageControl1->addTab(spSkinTabSheet4, QString::fromUtf8("Профили"));
  spSkinPageControl1->addTab(spSkinTabSheet2, QString::fromUtf8("О программе"));
  spSkinPageControl1->setCurrentIndex(0);

  spSkinStdLabel2 = Make<QLabel>(this, "spSkinStdLabel2");
  spSkinStdLabel2->setTextFormat(Qt::PlainText);
  spSkinStdLabel2->setAlignment(Qt::AlignCenter);
  spSkinStdLabel2->setGeometry(0, 369, 505, 13);
  spSkinStdLabel2->setText(QString::fromUtf8(
      "ВНИМАНИЕ! При запуске игры будет удалена папка gamedata!"));

  spSkinButton2 = Make<QPushButton>(this, "spSkinButton2");
  spSkinButton2->setGeometry(8, 392, 492, 25);
  spSkinButton2->setText(QString::fromUtf8("Запустить игру с модами"));

  // The four pages must be complete before the tab order below, which reads the pointers to their
  // controls.
  BuildInstalledPage();
  BuildDownloadPage();
  BuildProfilesPage();
  BuildAboutPage();

  // Tab order: each page's controls in turn, then the launch button. On the
  // download page: the text box, its scroll bar, the list, the button.
  QWidget* order[] = {
      spSkinPageControl1, spSkinCheckListBox1, spSkinSpeedButton1,
      spSkinSpeedButton2, spSkinSpeedButton3,  spSkinSpeedButton4,
      spSkinSpeedButton5, spSkinMemo22,        spSkinScrollBar4,
      spSkinMemo21,       spSkinScrollBar2,    spSkinListBox1,
      spSkinButton1,      spSkinListBox2,      spSkinButton3,
      spSkinButton4,      spSkinButton5,       spSkinButton6,
      spSkinButton7,      spSkinButton8,       spSkinButton9,
      spSkinMemo1,        spSkinScrollBar1,    spSkinButton2};
  // Each call puts one control directly after another, so the chain is linked from front to back:
  // 24 controls take 23 calls, and the bound stops before a partner past the end.
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    setTabOrder(order[i], order[i + 1]);
  }
}

void TForm1::BuildInstalledPage() {
  QWidget* page = spSkinTabSheet1;
  spSkinCheckListBox1 = new SkinListBox(true, page);
  // Named by hand, as Make passes only a parent and this constructor also needs to know about
  // marks.
  spSkinCheckListBox1->setObjectName("spSkinCheckListBox1");
  spSkinCheckListBox1->setGeometry(0, 0, 193, 297);
  BuildInstalledListMenu();

  spSkinSpeedButton1 = ToolButton(page, "spSkinSpeedButton1", "install.png",
                                  "Установить новый мод", 5, 304, 25, 22);
  spSkinSpeedButton2 = ToolButton(page, "spSkinSpeedButton2", "remove.png",
                                  "Удалить выбранный мод", 44, 301, 25, 25);
  spSkinSpeedButton3 = ToolButton(page, "spSkinSpeedButton3", "mark_all.png",
                                  "Пометить все моды", 82, 301, 25, 25);
  spSkinSpeedButton4 =
      ToolButton(page, "spSkinSpeedButton4", "unmark_all.png",
                 "Убрать отметку со всех модов", 122, 301, 25, 25);
  spSkinSpeedButton5 =
      ToolButton(page, "spSkinSpeedButton5", "invert.png",
                 "Инвертировать отметки модов", 165, 301, 25, 25);

  // The download page uses the same builder. The two calls differ only in the object names, the
  // transparency of the picture and the two widths, so a change of the pane's layout reaches both
  // pages.
  BuildDetailsPane(page, installed_details_,
                   {.picture_heading = "spSkinStdLabel1",
                    .picture = "RxGIFAnimator1",
                    .author_heading = "spSkinStdLabel10",
                    .author = "spSkinStdLabel14",
                    .version_heading = "spSkinStdLabel11",
                    .version = "spSkinStdLabel15",
                    .game_version_heading = "spSkinStdLabel12",
                    .game_version = "spSkinStdLabel16",
                    .type_heading = "spSkinStdLabel21",
                    .type = "spSkinStdLabel20",
                    .description_heading = "spSkinStdLabel13",
                    .description = "spSkinMemo22",
                    .description_bar = "spSkinScrollBar4",
                    .transparent_picture = true,
                    .author_width = 66,
                    .value_width = 62});
}

void TForm1::BuildDownloadPage() {
  QWidget* page = spSkinTabSheet3;
  spSkinListBox1 = new SkinListBox(false, page);
  spSkinListBox1->setObjectName("spSkinListBox1");
  spSkinListBox1->setGeometry(0, 0, 193, 297);

  spSkinButton1 = Make<QPushButton>(page, "spSkinButton1");
  spSkinButton1->setGeometry(8, 304, 177, 25);
  spSkinButton1->setText(QString::fromUtf8("Установить"));

  BuildDetailsPane(page, download_details_,
                   {.picture_heading = "spSkinStdLabel9",
                    .picture = "RxGIFAnimator2",
                    .author_heading = "spSkinStdLabel4",
                    .author = "spSkinStdLabel3",
                    .version_heading = "spSkinStdLabel5",
                    .version = "spSkinStdLabel6",
                    .game_version_heading = "spSkinStdLabel8",
                    .game_version = "spSkinStdLabel7",
                    .type_heading = "spSkinStdLabel18",
                    .type = "spSkinStdLabel19",
                    .description_heading = "spSkinStdLabel17",
                    .description = "spSkinMemo21",
                    .description_bar = "spSkinScrollBar2",
                    .transparent_picture = false,
                    .author_width = 70,
                    .value_width = 70});
}

void TForm1::BuildProfilesPage() {
  QWidget* page = spSkinTabSheet4;
  spSkinListBox2 = new SkinListBox(false, page);
  spSkinListBox2->setObjectName("spSkinListBox2");
  spSkinListBox2->setGeometry(0, 0, 193, 329);
  // Holds the addresses of the window's button pointers, so that the loop can create a button and
  // store it in its member.
  const std::pair<QPushButton**, const char*> buttons[] = {
      {&spSkinButton3, "Создать"},
      {&spSkinButton4, "Копировать"},
      {&spSkinButton5, "Переименовать"},
      {&spSkinButton6, "Удалить"},
      {&spSkinButton7, "Сделать активным"},
      {&spSkinButton8, "Экспорт сборки..."},
      {&spSkinButton9, "Импорт сборки..."}};
  // Runs parallel to the table above: names[i] is the object name of buttons[i], and an entry
  // added to one must be added to the other at the same place.
  const char* names[] = {"spSkinButton3", "spSkinButton4", "spSkinButton5",
                         "spSkinButton6", "spSkinButton7", "spSkinButton8",
                         "spSkinButton9"};
  // The tops come to 8, 41, 74, 107 and 140, then after the wider gap 189 and 222. The loop leaves
  // y at 255, so the label below starts at 263.
  int y = 8;
  for (size_t i = 0; i < std::size(buttons); ++i) {
    QPushButton* button = Make<QPushButton>(page, names[i]);
    button->setGeometry(208, y, 177, 25);
    button->setText(QString::fromUtf8(buttons[i].second));
    *buttons[i].first = button;
    // Export and import stand apart from the list's own operations.
    y += i == 4 ? 49 : 33;
  }
  spSkinStdLabel22 = Make<QLabel>(page, "spSkinStdLabel22");
  spSkinStdLabel22->setTextFormat(Qt::PlainText);
  spSkinStdLabel22->setWordWrap(true);
  spSkinStdLabel22->setGeometry(208, y + 8, 290, 60);
  spSkinStdLabel22->setText(QString::fromUtf8(
      "Профиль - это свой список модов с порядком и отметками. Активный "
      "профиль отмечен, его моды видны на странице \"Список модов\". Пакеты "
      "модов общие для всех профилей."));
}

void TForm1::BuildAboutPage() {
  QWidget* page = spSkinTabSheet2;
  // Unlike the other pages this one uses a layout: the text takes the width that the fixed 19
  // pixels of the scroll bar leave.
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  spSkinMemo1 = Make<QPlainTextEdit>(page, "spSkinMemo1");
  spSkinMemo1->setReadOnly(true);
  // Tab moves on to the next control instead of being kept by the text box, which the window's tab
  // order depends on.
  spSkinMemo1->setTabChangesFocus(true);
  spSkinMemo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  spSkinScrollBar1 = Make<QScrollBar>(page, "spSkinScrollBar1");
  spSkinScrollBar1->setFixedWidth(19);
  spSkinScrollBar1->setFocusPolicy(Qt::TabFocus);
  row->addWidget(spSkinMemo1);
  row->addWidget(spSkinScrollBar1);
  AttachScrollBar(spSkinMemo1, spSkinScrollBar1);
  spSkinMemo1->setPlainText(QString::fromStdString(AboutText()));
}

// Connects a signal to a handler without parameters. The lambda takes no arguments, so what a
// signal carries, such as the bool of clicked or the index of currentChanged, is dropped. Naming
// this window as the context ends the connection when the window is destroyed.
template <typename Signal, typename Sender>
void TForm1::Handle(Sender* sender, Signal signal, void (TForm1::*handler)()) {
  connect(sender, signal, this, [this, handler] {
    RunGuarded([this, handler] { (this->*handler)(); });
  });
}

void TForm1::ConnectHandlers() {
  Handle(spSkinButton2, &QPushButton::clicked, &TForm1::spSkinButton2Click);
  Handle(spSkinCheckListBox1, &SkinListBox::listBoxClick,
         &TForm1::spSkinCheckListBox1ListBoxClick);
  Handle(spSkinSpeedButton1, &QToolButton::clicked,
         &TForm1::spSkinSpeedButton1Click);
  Handle(spSkinSpeedButton2, &QToolButton::clicked,
         &TForm1::spSkinSpeedButton2Click);
  Handle(spSkinSpeedButton3, &QToolButton::clicked,
         &TForm1::spSkinSpeedButton3Click);
  Handle(spSkinSpeedButton4, &QToolButton::clicked,
         &TForm1::spSkinSpeedButton4Click);
  Handle(spSkinSpeedButton5, &QToolButton::clicked,
         &TForm1::spSkinSpeedButton5Click);
  Handle(spSkinPageControl1, &QTabWidget::currentChanged,
         &TForm1::spSkinPageControl1Change);
  Handle(spSkinListBox1, &SkinListBox::listBoxClick,
         &TForm1::spSkinListBox1ListBoxClick);
  Handle(spSkinButton1, &QPushButton::clicked, &TForm1::spSkinButton1Click);
  Handle(spSkinButton3, &QPushButton::clicked, &TForm1::spSkinButton3Click);
  Handle(spSkinButton4, &QPushButton::clicked, &TForm1::spSkinButton4Click);
  Handle(spSkinButton5, &QPushButton::clicked, &TForm1::spSkinButton5Click);
  Handle(spSkinButton6, &QPushButton::clicked, &TForm1::spSkinButton6Click);
  Handle(spSkinButton7, &QPushButton::clicked, &TForm1::spSkinButton7Click);
  Handle(spSkinButton8, &QPushButton::clicked, &TForm1::spSkinButton8Click);
  Handle(spSkinButton9, &QPushButton::clicked, &TForm1::spSkinButton9Click);
}

// A failure is only stored while the handler unwinds and is shown after the progress and prompt
// windows have ended, so the error box does not compete with them. Whatever is thrown is turned
// into an Error, and nothing leaves this method from the handler itself.
void TForm1::RunGuarded(const std::function<void()>& handler) {
  std::optional<Error> failure;
  try {
    handler();
  } catch (const Error& e) {
    failure = e;
  } catch (const std::exception& e) {
    failure = Error(e.what());
  } catch (...) {
    failure = Error("Unknown failure");
  }
  // Runs after every handler, including those that never began any progress, so Finish has to
  // accept being called with nothing open.
  progress_.Finish();
  prompt_.Finish();
  if (failure) ShowError(*failure);
  if (close_pending_) {
    // Cleared before close(), because closeEvent runs FormClose through this same method; a flag
    // still set there would call close() a second time from within the first.
    close_pending_ = false;
    close();
  }
}

void TForm1::ShowMessage(std::string_view text) {
  // The user has closed the window: what the cancelled operation would
  // report is not asked about any more.
  if (close_pending_) return;
  dialogs_.ShowMessage(this, Qs(kApplicationTitle),
                       QString::fromStdString(DisplayUtf8(text)));
}

void TForm1::ShowError(const Error& error) {
  // Unlike ShowMessage, this does not ask about close_pending_: a failure is shown even when the
  // user has already closed the window.
  dialogs_.ShowError(this, Qs(kApplicationTitle),
                     QString::fromStdString(DisplayUtf8(ErrorBoxText(error))));
}

void TForm1::ShowLaunchError(const Error& error, const LaunchPosition& at) {
  std::string where = "mod '" + DisplayUtf8(at.name) + "', ";
  where += at.line > 0 ? "main.patch line " + std::to_string(at.line)
                       : std::string("its package");
  dialogs_.ShowError(
      this, Qs(kApplicationTitle),
      QString::fromStdString(DisplayUtf8(ErrorBoxText(error)) + "\n" + where));
}

std::string TForm1::NativePath(std::string_view name) const {
  return dir_.DisplayPath(name);
}

void TForm1::CMD(std::string_view line) { engine_.CMD(line); }

void TForm1::unzip(std::string_view package_path) {
  // The namespace is spelled out because the plain name would find this method and not the
  // function; InstallMod and RefreshModList below do the same.
  mirvald::unzip(dir_, package_path);
}

void TForm1::InstallMod(std::string_view package_path) {
  InstallResult result = mirvald::InstallMod(dir_, package_path);
  // The report and the outcome are independent: an installation that succeeded may still have
  // something to tell, and one that did not leaves the list as it is.
  if (!result.report.empty()) ShowMessage(result.Shown());
  if (result.installed) RefreshModList();
}

void TForm1::RefreshModList() {
  // Read before the list is cleared, so that if reading throws, the old entries remain. Rebuilding
  // drops the selection.
  std::vector<ModEntry> entries = mirvald::RefreshModList(dir_);
  // Holds back repainting until the entries are in, so the list does not flicker while it is
  // refilled.
  spSkinCheckListBox1->setUpdatesEnabled(false);
  spSkinCheckListBox1->clear();
  for (const ModEntry& entry : entries) {
    spSkinCheckListBox1->AddEntry(entry.name, entry.marked);
  }
  spSkinCheckListBox1->setUpdatesEnabled(true);
}

void TForm1::FormCreate() {
  CreateWorkFolders(dir_);
  // Set before the list is filled: AddEntry looks at this flag and gives each entry its right
  // colour as it is added.
  spSkinCheckListBox1->SetDimUnmarked(MarkedOnly(dir_));
  RefreshModList();
  RefreshProfiles();
}

void TForm1::FormClose() { RemoveWorkFolder(dir_); }

void TForm1::spSkinButton2Click() {
  // The marks as the list shows them decide under marked-only.
  const bool marked_only = MarkedOnly(dir_);
  if (!ConfirmLaunchProblems(marked_only)) return;
  LaunchOptions options;
  options.marked_only = marked_only;
  options.confirm_save = [this](const SavePlan& plan) {
    return ConfirmSave(plan);
  };
  const std::vector<std::string> names = LaunchNames();
  // Lives outside the try block, so the catch below can still tell which mod and line had been
  // reached.
  LaunchPosition at;
  bool applied = false;
  // From here until Finish, closeEvent sees a running operation and puts the closing off.
  progress_.Begin();
  try {
    applied = ApplyMods(
        dir_, names, engine_, &at,
        [this](const LaunchStep& s) {
          // The text changes once per package (and once when cancelled); every
          // line keeps the windows alive.
          if (s.line == 0 && !progress_.cancelled()) {
            // The index counts from 1 while the bar shows what is done: on the first of 4 packages
            // it stands at 0 of 4, on the last at 3 of 4.
            return progress_.Update(LaunchText(s), s.index - 1, s.count);
          }
          if (progress_.cancelled() && !stopping_shown_) {
            // Keeps the notice from being set again on each further line; it is reset once the
            // launch has ended.
            stopping_shown_ = true;
            progress_.Update(Qs("Остановка после текущего мода..."),
                             s.index - 1, s.count);
          }
          progress_.KeepAlive();
          // Asked after KeepAlive, since the cancel may arrive while the windows are being served.
          return !progress_.cancelled();
        },
        options);
  } catch (const Error& e) {
    // The windows are ended here and not left to RunGuarded, because the error box follows at
    // once. The error is handled here for the sake of the position, which RunGuarded does not
    // have.
    progress_.Finish();
    prompt_.Finish();
    stopping_shown_ = false;
    ShowLaunchError(e, at);
    return;
  }
  stopping_shown_ = false;
  progress_.Finish();
  prompt_.Finish();
  // A cancelled launch leaves the game alone and the window open.
  if (!applied) return;
  // The window closes whether or not the game could be started; a failed start only shows the
  // message first.
  if (!StartGame(dir_)) ShowMessage(kGameMissing);
  close();
}

// Closing takes two steps while an operation runs: this call only asks it to stop and keeps the
// window open, and RunGuarded calls close() again once the handler has returned. Removing the work
// folder at once would take it away from the operation still using it.
void TForm1::closeEvent(QCloseEvent* event) {
  // The work folder stays until the running download or launch has ended.
  if (progress_.running()) {
    close_pending_ = true;
    progress_.Cancel();
    event->ignore();
    return;
  }
  // An error while removing the folder is shown, but the event is accepted all the same, so it
  // cannot keep the window open.
  RunGuarded([this] { FormClose(); });
  event->accept();
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window can be shown more than once; only the first time is it centred, so a place chosen by
  // the user is kept.
  if (centred_) return;
  centred_ = true;
  QScreen* screen = this->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // Leaves out the space taken by task bars and panels, so the window is centred in the part that
  // is free.
  const QRect area = screen->availableGeometry();
  // The frame is measured, not the client area, so that the title bar counts when the window is
  // centred; move() also takes the frame's corner.
  QRect frame = frameGeometry();
  frame.moveCenter(area.center());
  move(frame.topLeft());
}

}  // namespace mirvald

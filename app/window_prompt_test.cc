// The shell's replace question and progress window in the window.
#include "app/window_prompt.h"

#include <QProgressDialog>
#include <QTest>
#include <QWidget>
#include <chrono>

#include "app/scripted_dialogs.h"

namespace mirvald {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedDialogs;

TEST(WindowPromptTest, ReplaceQuestionGoesToTheDialogs) {
  QWidget window;
  ScriptedDialogs dialogs;
  WindowShellPrompt prompt(&window, dialogs, "Caption");
  const ReplaceAnswer answers[] = {
      ReplaceAnswer::kReplace, ReplaceAnswer::kReplaceAll, ReplaceAnswer::kSkip,
      ReplaceAnswer::kCancel};
  for (ReplaceAnswer answer : answers) {
    dialogs.shown.clear();
    dialogs.replace_answers = {answer};
    // Windows-1251 bytes are shown decoded.
    EXPECT_EQ(prompt.AskReplace("/game/\xcc\xee\xe4.ltx"), answer);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption.toStdString(), "Caption");
    EXPECT_EQ(dialogs.shown[0].text.toStdString(), "/game/Мод.ltx");
  }
}

TEST(WindowPromptTest, ProgressWindowOnlyForLongOperations) {
  QWidget window;
  window.show();
  ScriptedDialogs dialogs;
  {
    // An operation that ends before the threshold shows nothing.
    WindowShellPrompt quick(&window, dialogs, "Caption", 1h);
    EXPECT_TRUE(quick.Progress(0, 100));
    EXPECT_TRUE(quick.Progress(50, 100));
    EXPECT_EQ(quick.progress_window(), nullptr);
    EXPECT_TRUE(quick.Progress(100, 100));
    EXPECT_EQ(quick.progress_window(), nullptr);
  }
  WindowShellPrompt slow(&window, dialogs, "Caption", 0ms);
  EXPECT_TRUE(slow.Progress(0, 400));
  QProgressDialog* progress = slow.progress_window();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(progress->windowTitle().toStdString(), "Caption");
  EXPECT_TRUE(slow.Progress(100, 400));
  EXPECT_EQ(progress->value() * 4, progress->maximum());
  // The end of the operation hides it.
  EXPECT_TRUE(slow.Progress(400, 400));
  EXPECT_EQ(slow.progress_window(), nullptr);

  // Cancel in the progress window cancels the rest of the operation.
  EXPECT_TRUE(slow.Progress(0, 10));
  ASSERT_NE(slow.progress_window(), nullptr);
  slow.progress_window()->cancel();
  EXPECT_FALSE(slow.Progress(1, 10));
  slow.Finish();
  EXPECT_EQ(slow.progress_window(), nullptr);
  // A new operation starts afresh.
  EXPECT_TRUE(slow.Progress(0, 10));
  EXPECT_TRUE(slow.Progress(5, 10));
  slow.Finish();
  EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
}  // namespace mirvald

// The window tests: one application object on Qt's offscreen platform
// (unless another platform is asked for), with the program's skin.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/skin.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Where the platform's font database reads a folder (FreeType on Windows).
  constexpr const char* kFontDir = MIRVALD_TEST_FONT_DIR;
  if (*kFontDir != '\0' && qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) {
    qputenv("QT_QPA_FONTDIR", kFontDir);
  }
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  mirvald::SetUpApplication(app);
  return RUN_ALL_TESTS();
}

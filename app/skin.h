// The window's skin: a style sheet and pictures compiled into the program.
#pragma once

class QApplication;
class QIcon;
class QString;

namespace mirvald {

// Font stand-ins for the names the skin uses ("Arial", "MS Sans Serif"),
// the base style, the application font and the style sheet. Call once,
// after the application object exists and before windows are made.
void InstallSkin(QApplication& app);

// Qt's own texts (standard buttons, the file dialog) in Russian, like the
// program's: qtbase_ru from Qt's translations folder, or from "translations"
// beside the program. Without it they stay English.
void InstallQtTranslations(QApplication& app);

// What the program does with its application object before it makes a
// window: the application's name (kApplicationTitle) and version,
// InstallQtTranslations, InstallSkin.
void SetUpApplication(QApplication& app);

// A picture of the skin by file name, e.g. "install.png".
QIcon SkinIcon(const QString& name);

}  // namespace mirvald

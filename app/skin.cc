/*
 * Prepares the application object before a window is made: name and version, then Qt's
 * translations, then the look. The style sheet and the pictures come from resources compiled into
 * the program, so SkinIcon has something to read only after InstallSkin has registered them.
 */
#include "app/skin.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QString>
#include <QStringList>
#include <QStyleFactory>
#include <QTranslator>

#include "mirvald_version.h"

// Resources of a static library are registered by hand.
static void InitSkinResources() { Q_INIT_RESOURCE(skin); }

namespace mirvald {

void InstallSkin(QApplication& app) {
  // Must precede the reading of the style sheet: paths under ":/skin" do not exist until the
  // resource is registered.
  InitSkinResources();
  // Liberation Sans has Arial's metrics and renders Cyrillic.
  const QStringList arial_like{"Liberation Sans", "Arimo", "Arial", "Helvetica",
                               "DejaVu Sans"};
  QFont::insertSubstitutions("Arial", arial_like);
  QFont::insertSubstitutions("MS Sans Serif", arial_like);
  if (QStyle* fusion = QStyleFactory::create("Fusion")) app.setStyle(fusion);
  QFont font("Arial");
  // Pixels rather than points, so that the text does not grow with the screen's DPI and still fits
  // controls placed at fixed pixel positions.
  font.setPixelSize(12);
  app.setFont(font);
  QFile sheet(":/skin/skin.qss");
  if (sheet.open(QIODevice::ReadOnly)) {
    app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
  }
}

void InstallQtTranslations(QApplication& app) {
  // installTranslator does not take ownership; the application as parent keeps the translator
  // alive as long as it is in use.
  auto* translator = new QTranslator(&app);
  const QStringList folders{
      QLibraryInfo::path(QLibraryInfo::TranslationsPath),
      QCoreApplication::applicationDirPath() + "/translations"};
  for (const QString& folder : folders) {
    // The first folder that has the translation wins, and the second is then not tried.
    if (translator->load("qtbase_ru", folder)) {
      QCoreApplication::installTranslator(translator);
      return;
    }
  }
  delete translator;
}

void SetUpApplication(QApplication& app) {
  QApplication::setApplicationName(
      QString::fromUtf8(kApplicationTitle.data(),
                        static_cast<qsizetype>(kApplicationTitle.size())));
  // Desktops find the desktop entry, and with it the icon, by this name.
  QGuiApplication::setDesktopFileName("org.mirvald.ModManager");
  QApplication::setApplicationVersion(QString::fromUtf8(
      kVersion.data(), static_cast<qsizetype>(kVersion.size())));
  InstallQtTranslations(app);
  InstallSkin(app);
}

QIcon SkinIcon(const QString& name) { return QIcon(":/skin/" + name); }

}  // namespace mirvald

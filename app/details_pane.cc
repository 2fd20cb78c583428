/*
 * Lays out the pane of a mod's details at fixed pixel positions and fills it from one section of
 * an INI file. BuildDetailsPane has to run first: it makes the controls and stores them in the
 * window's members through the references in DetailsPane, and the two Show functions then reach
 * them the same way. A value missing from the section leaves its control as it was.
 */
#include "app/details_pane.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <string>

#include "app/gif_view.h"
#include "app/memo_scroll.h"
#include "app/unit1.h"
#include "app/value_label.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_keys.h"
#include "formats/ini_file.h"

namespace mirvald {
namespace {

// A default that no value read back can be: values are single lines.
constexpr std::string_view kMissing = "\n";

// A heading (bold, sized to its text) at a place.
QLabel* Heading(QWidget* page, const char* name, const char* text, int x,
                int y) {
  auto* label = new QLabel(page);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setProperty("role", "heading");
  label->setText(QString::fromUtf8(text));
  label->move(x, y);
  // The size is taken from the text, so this has to follow setText.
  label->adjustSize();
  return label;
}

// A value label of fixed size that does not grow with its text.
QLabel* Value(QWidget* page, const char* name, int x, int y, int w) {
  QLabel* label = new ValueLabel(page);
  label->setObjectName(name);
  label->setProperty("role", "value");
  // Rows of values are 16 pixels apart, so a height of 14 leaves 2 between them.
  label->setGeometry(x, y, w, 14);
  return label;
}

// A missing key keeps what the label shows; a present one, empty or not,
// replaces it.
void ReadInto(TIniFile& ini, std::string_view section, std::string_view key,
              QLabel* label) {
  // The label's own bytes serve as the default, so for a missing key the same text is written
  // back.
  SetLabelBytes(label, ini.ReadString(section, key, LabelBytes(label)));
}

}  // namespace

void BuildDetailsPane(QWidget* page, const DetailsPane& pane,
                      const DetailsPaneForm& form) {
  // pane is const, but its members are references to pointers, so these assignments set the
  // window's own members.
  pane.picture_heading =
      Heading(page, form.picture_heading, "Скриншот мода:", 200, 2);
  pane.picture = new GifView(form.transparent_picture, page);
  pane.picture->setObjectName(form.picture);
  pane.picture->setGeometry(200, 16, 145, 145);

  pane.author_heading = Heading(page, form.author_heading, "Автор:", 352, 24);
  pane.author = Value(page, form.author, 435, 24, form.author_width);
  pane.version_heading =
      Heading(page, form.version_heading, "Версия:", 352, 40);
  pane.version = Value(page, form.version, 435, 40, form.value_width);
  pane.game_version_heading =
      Heading(page, form.game_version_heading, "Версия игры:", 352, 56);
  pane.game_version = Value(page, form.game_version, 435, 56, form.value_width);
  pane.type_heading = Heading(page, form.type_heading, "Тип мода:", 352, 72);
  pane.type = Value(page, form.type, 435, 72, form.value_width);

  pane.description_heading =
      Heading(page, form.description_heading, "Доп. информация:", 200, 161);
  pane.description = new QPlainTextEdit(page);
  pane.description->setObjectName(form.description);
  // Tab moves on to the next control; it types no tab.
  pane.description->setTabChangesFocus(true);
  pane.description->setGeometry(200, 178, 286, 151);
  pane.description->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  pane.description_bar = new QScrollBar(page);
  pane.description_bar->setObjectName(form.description_bar);
  // The box covers columns 200 to 485, so the bar starts on its last column and their edges
  // overlap by one pixel.
  pane.description_bar->setGeometry(485, 178, 19, 151);
  // The bar can be reached with Tab, but a click on it does not take the focus.
  pane.description_bar->setFocusPolicy(Qt::TabFocus);
  AttachScrollBar(pane.description, pane.description_bar);
}

void ShowValues(const DetailsPane& pane, TIniFile& ini,
                std::string_view section) {
  // Each label is read on its own: a section with only an author changes that label and no other.
  ReadInto(ini, section, kAuthorKey, pane.author);
  ReadInto(ini, section, kVersionKey, pane.version);
  ReadInto(ini, section, kGameVersionKey, pane.game_version);
  ReadInto(ini, section, kTypeKey, pane.type);
}

void ShowDescription(const DetailsPane& pane, TIniFile& ini,
                     std::string_view section, StoredDescription stored) {
  std::string description = ini.ReadString(section, kDescriptionKey, kMissing);
  // Tested on the bytes as read, before unescaping, because only a raw value is sure to differ
  // from the marker. An empty description is not missing: it goes on and clears the box.
  if (description == kMissing) return;
  if (stored == StoredDescription::kEscaped) {
    description = UnescapeDescription(description);
  }
  // Compared after unescaping, since the box holds the plain text.
  if (description != MemoBytes(pane.description)) {
    SetMemoBytes(pane.description, description);
  }
}

}  // namespace mirvald

// The details of one mod beside a page's list, the same on both pages: the
// picture, the author, the versions and the type under their headings, and
// the description with its scroll bar.
#pragma once

#include <string_view>

class QLabel;
class QPlainTextEdit;
class QScrollBar;
class QWidget;

namespace mirvald {

class GifView;
class TIniFile;

// The controls of one pane: the window's members that hold them.
struct DetailsPane {
  QLabel*& picture_heading;
  GifView*& picture;
  QLabel*& author_heading;
  QLabel*& author;
  QLabel*& version_heading;
  QLabel*& version;
  QLabel*& game_version_heading;
  QLabel*& game_version;
  QLabel*& type_heading;
  QLabel*& type;
  QLabel*& description_heading;
  QPlainTextEdit*& description;
  QScrollBar*& description_bar;
};

// What differs between the pages' panes: the controls' object names, the
// picture's transparency and the values' widths.
struct DetailsPaneForm {
  const char* picture_heading;
  const char* picture;
  const char* author_heading;
  const char* author;
  const char* version_heading;
  const char* version;
  const char* game_version_heading;
  const char* game_version;
  const char* type_heading;
  const char* type;
  const char* description_heading;
  const char* description;
  const char* description_bar;
  bool transparent_picture;
  int author_width;
  int value_width;  // the versions and the type
};

// Makes the pane's controls on page, at the places both pages share.
void BuildDetailsPane(QWidget* page, const DetailsPane& pane,
                      const DetailsPaneForm& form);

// How a catalogue stores the description: escaped (the local catalogue,
// EscapeDescription) or as it is (the online one).
enum class StoredDescription { kEscaped, kPlain };

// Show a catalogue section's author, versions and type, and its
// description; a missing key keeps what its control shows. The description
// box is set only when its text changes, so what the user typed keeps its
// cursor and undo history. Apart, because the pages load their picture
// between the two (the installed-mods page) or after both (the download
// page), and a picture that cannot be shown ends the handler there.
void ShowValues(const DetailsPane& pane, TIniFile& ini,
                std::string_view section);
void ShowDescription(const DetailsPane& pane, TIniFile& ini,
                     std::string_view section, StoredDescription stored);

}  // namespace mirvald

/*
 * Puts a record of changes into Russian and shows it for one mod. Each event becomes one line
 * joined from three parts: what was changed, how, and what became of it; the notice above the list
 * describes the record as a whole. Show reads the record anew on every call and fills both. The
 * dialog does no rebuilding itself: its button runs the callback given to the constructor, and
 * that callback has to call Show again for the new record to appear.
 */
#include "app/changes_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "app/qt_text.h"
#include "platform/text.h"

namespace mirvald {
namespace {

using Event = ChangeRecord::Event;
using Kind = ChangeRecord::Kind;
using LtxOp = ChangeRecord::LtxOp;

std::string Quoted(std::string_view bytes) {
  return "«" + DisplayUtf8(bytes) + "»";
}

std::string Who(const ChangeRecord& r, const Event& e) {
  return "мод " + Quoted(r.mods[e.mod].name) + ", строка " +
         std::to_string(e.line);
}

// A missing value is a bare "нет" and an empty one is "«»", so the two stay apart, as does a value
// that itself reads "нет".
std::string Value(const std::optional<std::string>& value) {
  return value ? Quoted(*value) : "нет";
}

// For a key the result looks like "gamedata\config\a.ltx [s] k"; an event that is not about LTX
// has only the path.
std::string Subject(const ChangeRecord& r, const Event& e) {
  std::string text = r.paths[e.at];
  if (e.kind != Kind::kLtx) return text;
  text += " [" + DisplayUtf8(e.section) + "]";
  // Deleting a section concerns no single key, so the section ends the text.
  if (e.op != LtxOp::kDeleteSection) text += " " + DisplayUtf8(e.key);
  return text;
}

std::string Action(const ChangeRecord& r, const Event& e) {
  std::string text;
  switch (e.kind) {
    case Kind::kPackage:
      // An empty optional equals no mod, so there are three cases: the mod's own package, a
      // package of another mod whose file was still in temp, and a file in temp that belongs to no
      // known package.
      if (e.package == e.mod) {
        text = "из пакета мода";
      } else if (e.package) {
        text = "из пакета мода " + Quoted(r.mods[*e.package].name) +
               ", оставшегося в temp";
      } else {
        text = "из папки temp";
      }
      break;
    case Kind::kCopy:
      // Copies and moves must carry other, the index of the source path; it is read without a test
      // here and below.
      text = "скопирован из " + r.paths[*e.other];
      break;
    case Kind::kMove:
    case Kind::kMovedAway:
      text = "перемещён из " + r.paths[*e.other];
      break;
    case Kind::kLtx:
      if (e.op == LtxOp::kSet) {
        text = "значение " + Value(e.after) + " (было " + Value(e.before) + ")";
      } else if (e.op == LtxOp::kDeleteKey) {
        text = "ключ удалён (было " + Value(e.before) + ")";
      } else {
        text = "секция удалена";
      }
      break;
    case Kind::kText:
      text = "правка текста";
      break;
    case Kind::kDelete:
      text = "файл удалён";
      break;
  }
  if (e.replaced) text += ", вместо прежнего файла";
  return text;
}

std::string Undoing(const ChangeRecord& r, const Event& by) {
  std::string what;
  if (by.kind == Kind::kDelete) {
    what = "удалён: ";
  } else if (by.kind != Kind::kLtx) {
    // Deletion is handled above, so any other event that is not an LTX one counts as replacing the
    // file.
    what = "заменён: ";
  } else if (by.op == LtxOp::kSet) {
    what = "изменено на " + Value(by.after) + ": ";
  } else if (by.op == LtxOp::kDeleteKey) {
    what = "ключ удалён: ";
  } else {
    what = "удалено с секцией: ";
  }
  return what + Who(r, by);
}

// Which lists of the fate are used depends on its kind: files and later when the change reaches
// the game, by when it was undone or the file was made again. They hold indices into the record's
// files and events.
std::string FateText(const ChangeIndex& index, const Event& e,
                     const Fate& fate) {
  const ChangeRecord& r = index.record();
  std::string text;
  switch (fate.kind) {
    case FateKind::kReaches:
      text = "доходит до игры";
      for (uint32_t f : fate.files) {
        // The path is named only where the file ends up under another one than the event's; both
        // are indices into r.paths, so comparing numbers is enough.
        if (r.files[f].path != e.at) text += " как " + r.paths[r.files[f].path];
      }
      for (size_t i = 0; i < fate.later.size(); ++i) {
        // The first later edit brings the introduction and the others follow after commas.
        text += (i == 0 ? "; позже правит " : ", ") +
                Who(r, r.events[fate.later[i]]);
      }
      break;
    case FateKind::kUndone:
      text = "перекрыто";
      for (size_t i = 0; i < fate.by.size(); ++i) {
        // The first entry opens the parenthesis that is closed after the loop, so an undone change
        // needs at least one entry in by.
        text += (i == 0 ? " (" : "; ") + Undoing(r, r.events[fate.by[i]]);
      }
      text += ")";
      break;
    case FateKind::kGone:
      text = "до игры не доходит";
      break;
    case FateKind::kStaysDeleted:
      text = "файла в игре нет";
      break;
    case FateKind::kMadeAgain:
      // This fate must carry the event that made the file again as the first entry of by.
      text = "файл создан снова: " + Who(r, r.events[fate.by[0]]);
      break;
  }
  return text;
}

}  // namespace

std::vector<std::string> ChangeLines(const ChangeIndex& index, uint32_t mod) {
  std::vector<std::string> lines;
  const ChangeRecord& r = index.record();
  for (uint32_t c : ChangesOf(index, mod)) {
    // c is the event's index in the record; FateOf takes the same index, not the event.
    const Event& e = r.events[c];
    // A whole line reads "gamedata\b.txt — строка 3: из пакета мода — доходит до игры".
    lines.push_back(Subject(r, e) + " — строка " + std::to_string(e.line) +
                    ": " + Action(r, e) + " — " +
                    FateText(index, e, FateOf(index, c)));
  }
  return lines;
}

// Up to three sentences are joined by line breaks: a stale record, a launch that ended early, a
// mod that is absent. A record that is missing or damaged returns at once, as there is nothing
// more to say about it.
std::string RecordNotice(const RecordRead& read, bool has_mod) {
  std::string text;
  switch (read.state) {
    case RecordState::kMissing:
      return "Записи изменений нет: её делает сборка gamedata (запуск игры "
             "или кнопка ниже).";
    case RecordState::kDamaged:
      return "Запись изменений повреждена и не читается.";
    case RecordState::kStale:
      text =
          "Запись изменений устарела: после последней сборки gamedata "
          "изменился список модов или пакет мода. Показано то, что было при "
          "ней.";
      break;
    case RecordState::kCurrent:
      break;
  }
  // Only stale and current reads get this far, and both must hold a record.
  const ChangeRecord& r = *read.record;
  // Tested before finished, so a stopped launch gets its own wording. Here failed_mod is the mod
  // after which it stopped; in the branch below it is the mod in which the launch broke off.
  if (r.stopped) {
    if (!text.empty()) text += "\n";
    text += "Последняя сборка была остановлена после мода " +
            Quoted(r.mods[r.failed_mod].name) +
            ". Показано то, что было сделано до этого.";
  } else if (!r.finished) {
    if (!text.empty()) text += "\n";
    // A failed_line of 0 means there is no line to name, and only the mod is given.
    text += "Последняя сборка прервалась: мод " +
            Quoted(r.mods[r.failed_mod].name) +
            (r.failed_line > 0 ? ", строка " + std::to_string(r.failed_line)
                               : std::string()) +
            ". Показано то, что было сделано до этого.";
  }
  if (!has_mod) {
    if (!text.empty()) text += "\n";
    text += "В последней сборке этого мода не было.";
  }
  return text;
}

ChangesDialog::ChangesDialog(QWidget* parent, std::function<void()> rebuild)
    : QDialog(parent), rebuild_action_(std::move(rebuild)) {
  // TForm1 finds the dialog again by this name, so the two must match.
  setObjectName("ChangesDialog");
  resize(640, 360);
  notice_ = new QLabel(this);
  notice_->setObjectName("ChangesNotice");
  notice_->setWordWrap(true);
  list_ = new QPlainTextEdit(this);
  list_->setObjectName("ChangesList");
  list_->setReadOnly(true);
  list_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  rebuild_ = new QPushButton(Qs("Пересобрать gamedata"), this);
  rebuild_->setObjectName("ChangesRebuild");
  close_ = new QPushButton(Qs("Закрыть"), this);
  close_->setObjectName("ChangesClose");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(rebuild_);
  buttons->addStretch();
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(notice_);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  // accept() hides the dialog without deleting it, so it can be filled and opened again.
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  connect(rebuild_, &QPushButton::clicked, this, [this] {
    // The callback may be empty; the button then does nothing.
    if (rebuild_action_) rebuild_action_();
  });
}

void ChangesDialog::Show(const GameFolder& dir,
                         const std::vector<std::string>& names,
                         const std::string& mod) {
  // After a rebuild mod is a reference to mod_ itself; assigning a std::string to itself leaves it
  // as it was.
  mod_ = mod;
  setWindowTitle(Qs("Изменения мода " + Quoted(mod)));
  const RecordRead read = ReadChangeRecord(dir, names);
  std::string text;
  bool has_mod = false;
  if (read.record) {
    ChangeIndex index(*read.record);
    std::optional<uint32_t> found;
    for (uint32_t i = 0; i < read.record->mods.size(); ++i) {
      // The loop does not stop at a match, so the last of two equal names would count, as in
      // ShowChangeMarks.
      if (read.record->mods[i].name == mod) found = i;
    }
    has_mod = found.has_value();
    if (found) {
      const std::vector<std::string> lines = ChangeLines(index, *found);
      // Tells a mod that ran without changing anything from one the record does not have; for the
      // latter the list stays empty and the notice explains it.
      if (lines.empty()) text = "Мод ничего не изменил.";
      for (const std::string& line : lines) text += line + "\n";
    }
  }
  const std::string notice = RecordNotice(read, has_mod);
  // An empty notice means nothing is amiss, and its place goes to a heading for the list.
  notice_->setText(Qs(notice.empty()
                          ? "Что мод изменил при последней сборке gamedata и "
                            "что из этого доходит до игры:"
                          : notice));
  list_->setPlainText(Qs(text));
  // Depends on the state alone: a current record of a launch that ended early has a notice but no
  // button.
  rebuild_->setVisible(read.state != RecordState::kCurrent);
}

}  // namespace mirvald

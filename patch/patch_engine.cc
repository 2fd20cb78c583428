/*
 * Carries out a patch script one line at a time. CMD splits a line at '@', finds the command by
 * its exact name in kCommands, reports paths and accesses, and then calls the function in the
 * command's table entry. What must last from line to line sits in Session: the chosen LTX file and
 * section and the text buffer, so LTXLoad and a section choice have to come before LTX edits, and
 * Load before text edits. The warning sink and the two observers are optional, and a warning by
 * itself stops no command. Snapshot and Resume carry the choices and the buffer over to a later
 * point.
 */
#include "patch/patch_engine.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>

#include "formats/convert.h"
#include "formats/file_ops.h"
#include "formats/shell_ops.h"
#include "patch/ltx_patcher.h"
#include "patch/other_patcher.h"
#include "platform/error.h"
#include "platform/game_folder.h"
#include "platform/text.h"

namespace mirvald {
namespace {

// Fields 0..10 of a line; a field the line does not supply is empty.
using Fields = std::array<std::string_view, kMaxFields>;

// Each field ends at an '@'; the text after the last '@' is dropped, and so
// is everything after the eleventh field.
Fields SplitFields(std::string_view line) {
  Fields fields{};
  size_t start = 0;
  for (int n = 0; n < kMaxFields; ++n) {
    size_t at = line.find('@', start);
    if (at == std::string_view::npos) break;
    fields[n] = line.substr(start, at - start);
    start = at + 1;
  }
  return fields;
}

// A script's line number (from 1) as a 0-based index; -2147483648 wraps to
// 2147483647 as 32-bit arithmetic does.
int LineIndex(std::string_view field) {
  // The subtraction is done unsigned because signed overflow would be undefined. "3" gives 2, and
  // "0" gives -1, which the list rejects as out of range.
  return static_cast<int32_t>(static_cast<uint32_t>(StrToInt(field)) - 1u);
}

// What one engine holds for the whole run.
struct Session {
  // Only references to the folder and the prompt are kept, so both must outlive the session.
  Session(const GameFolder& d, ShellPrompt& p) : dir(d), prompt(p), text(d) {}

  const GameFolder& dir;
  ShellPrompt& prompt;
  PatchWarnings* warnings = nullptr;
  AccessObserver* observer = nullptr;
  ChangeObserver* changes = nullptr;
  // LTXLoad stores the name as written without looking at the disk; an empty name counts as no
  // file chosen.
  std::string ltx_file;
  // Stays selected when LTXLoad picks another file.
  std::string ltx_section;
  bool ltx_section_chosen = false;  // also the empty name, once chosen
  OtherPatcher text;
  // Set by CMD just before the command runs. The section commands need it because SplitFields
  // drops the text after the last '@' and cuts names that hold one.
  std::string_view line;  // the line being carried out
};

// The selected section; raises kNoLtxFile without a file, then
// kNoLtxSection while no section was ever chosen.
std::string_view Section(const Session& s) {
  if (s.ltx_file.empty()) throw Error(std::string(kNoLtxFile));
  if (!s.ltx_section_chosen) throw Error(std::string(kNoLtxSection));
  return s.ltx_section;
}

// A section named whole: everything between the line's first and last '@',
// so that names holding '@' can be chosen.
std::string_view WholeSection(std::string_view line) {
  // For "LTXSelectSectionAt@respawn@bar@" first is 18 and last is 30, so the 11 characters from 19
  // on, "respawn@bar", are returned. With a single '@', or none, the two positions are equal and
  // the name is empty.
  const size_t first = line.find('@');
  const size_t last = line.rfind('@');
  return first == last ? std::string_view()
                       : line.substr(first + 1, last - first - 1);
}

// What a command reads and changes, for the access observer.
enum class Access {
  kNone,
  kCopyFile,  // reads field 1, changes field 2
  kCopyTree,  // reads the tree of field 1, changes field 2
  kMove,      // changes fields 1 and 2
  kChange,    // changes field 1
  kLtxEdit,   // changes the selected LTX file
  kLoad,      // reads field 1
  kTextEdit,  // changes the loaded text file
};

void Warn(Session& s, const std::string& message) {
  if (s.warnings != nullptr) s.warnings->Warn(message);
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// The folder part of a script's path (up to the last '\' or '/'); empty
// for a name without one, which lies in the game folder.
std::string_view FolderPart(std::string_view path) {
  // The separator itself is left out: "a\b.txt" gives "a".
  size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? std::string_view()
                                       : path.substr(0, cut);
}

bool Exists(const Session& s, std::string_view path) {
  return FileExists(s.dir, path) || DirectoryExists(s.dir, path);
}

// A source that names nothing: the command does nothing, as the Windows
// functions do. Paths that leave the game folder have been reported.
bool SourceMissing(Session& s, std::string_view from, std::string_view verb) {
  // Without a sink the disk is not looked at, so a false result does not prove that the source
  // exists.
  if (s.warnings == nullptr || GameFolder::LeavesFolder(from)) return false;
  // For a mask only its folder is checked. "a\*.txt" counts as found once folder "a" exists, even
  // if no file in it matches, and a mask without a folder part always counts as found.
  const bool mask = from.find_first_of("*?") != std::string_view::npos;
  const bool found = mask ? FolderPart(from).empty() ||
                                DirectoryExists(s.dir, FolderPart(from))
                          : Exists(s, from);
  if (found) return false;
  Warn(s, "source " + Quoted(from) + " does not exist: nothing " +
              std::string(verb));
  return true;
}

// Whether to say why a copy or move from `from` to `to` was not made:
// there is a sink, and neither path leaves the game folder (that has been
// reported).
bool WarnsOfPaths(const Session& s, std::string_view from,
                  std::string_view to) {
  return s.warnings != nullptr && !GameFolder::LeavesFolder(from) &&
         !GameFolder::LeavesFolder(to);
}

// Why a copy or move of a file that exists was not made.
std::string NotMade(Session& s, std::string_view to, std::string_view verb) {
  // The causes are tried in order, and the last message is what remains when neither of the first
  // two can be seen on disk. Callers come here only after the operation has failed.
  const std::string_view folder = FolderPart(to);
  if (!folder.empty() && !DirectoryExists(s.dir, folder)) {
    return "the folder of " + Quoted(to) + " does not exist: nothing " +
           std::string(verb);
  }
  if (DirectoryExists(s.dir, to)) {
    return Quoted(to) + " is a folder: nothing " + std::string(verb);
  }
  return Quoted(to) + " could not be replaced: nothing " + std::string(verb);
}

// An LTX command's change, to the change observer when there is one; a key
// or section that was not there and is not now changed nothing.
void Tell(Session& s, std::string_view key, const LtxChange& change) {
  // One side is enough to report: a key that was added has only an after, a deleted one only a
  // before. Callers get here after the LTX function has returned, so an edit that raised is not
  // reported.
  if (s.changes == nullptr || (!change.before && !change.after)) return;
  s.changes->LtxChanged(s.ltx_file, s.ltx_section, key, change);
}

// Bits of the fields (1..3) that a command takes as paths.
constexpr unsigned Paths(std::initializer_list<int> fields) {
  // Bit n stands for field n: Paths({1, 2}) is 2 | 4 = 6. Bit 0 stays clear because field 0 is the
  // command name.
  unsigned bits = 0;
  for (int f : fields) bits |= 1u << f;
  return bits;
}

// One row of the command table. path_fields and access describe to CMD what run is going to touch,
// and CMD reports from them before calling run, so all three have to be changed together.
struct Command {
  CommandInfo info;
  unsigned path_fields;
  Access access;
  // Converts the fields the command takes as numbers or a boolean, then
  // acts.
  void (*run)(Session& s, const Fields& f);
};

// The labels stand in field order beginning with field 1, so in the list for LTXSetValue the key
// is field 1 and the value field 2. Commands with the same parameters share a list.
constexpr std::string_view kCopyFileFields[] = {"источник", "назначение",
                                                "не заменять"};
constexpr std::string_view kFileField[] = {"файл"};
constexpr std::string_view kFromToFields[] = {"источник", "назначение"};
constexpr std::string_view kFolderField[] = {"папка"};
constexpr std::string_view kSectionField[] = {"секция"};
constexpr std::string_view kWholeSectionField[] = {"секция целиком"};
constexpr std::string_view kKeyValueFields[] = {"ключ", "значение"};
constexpr std::string_view kKeyField[] = {"ключ"};
constexpr std::string_view kLineField[] = {"номер строки"};
constexpr std::string_view kLineTextFields[] = {"номер строки", "текст"};
constexpr std::string_view kTwoLinesFields[] = {"номер строки", "номер строки"};
constexpr std::string_view kTextField[] = {"текст"};
constexpr std::string_view kSetStrFields[] = {"текст", "замена"};
constexpr std::string_view kInsertStrFields[] = {"текст", "образец", "где"};

// The order of the rows is the order in which CommandTable lists the commands, and it also settles
// ties when a similar name is suggested. A row that needs a new kind of Access also needs a case
// in the switch in CMD.
constexpr Command kCommands[] = {
    {{"CopyFile", CommandFamily::kFile, kCopyFileFields,
      "копирует файл; если третий параметр истинен (1 или True), "
      "существующий файл назначения не заменяется (0 или False — "
      "заменяется)"},
     Paths({1, 2}),
     Access::kCopyFile,
     [](Session& s, const Fields& f) {
       // Converted before the copy, so a conversion that raises leaves the files untouched.
       const bool keep_existing = StrToBool(f[3]);
       // The tests run from left to right: a copy that succeeded ends here, and the disk is
       // searched for a reason only when there is a sink and both paths stay inside the game
       // folder. SourceMissing gives its own warning, so a failed copy is explained only once.
       if (CopyFile(s.dir, f[1], f[2], keep_existing, s.changes) ||
           !WarnsOfPaths(s, f[1], f[2]) || SourceMissing(s, f[1], "copied")) {
         return;
       }
       if (!FileExists(s.dir, f[1])) {
         Warn(s, "source " + Quoted(f[1]) + " is a folder: nothing copied");
       } else if (keep_existing && Exists(s, f[2])) {
         Warn(s, Quoted(f[2]) + " exists and field 3 (" + std::string(f[3]) +
                     ") keeps it: nothing copied");
       } else {
         Warn(s, NotMade(s, f[2], "copied"));
       }
     }},
    {{"DeleteFile", CommandFamily::kFile, kFileField, "удаляет файл"},
     Paths({1}),
     Access::kChange,
     [](Session& s, const Fields& f) { DeleteFile(s.dir, f[1], s.changes); }},
    {{"MoveFile", CommandFamily::kFile, kFromToFields,
      "перемещает или переименовывает файл"},
     Paths({1, 2}),
     Access::kMove,
     [](Session& s, const Fields& f) {
       if (MoveFile(s.dir, f[1], f[2], s.changes) ||
           !WarnsOfPaths(s, f[1], f[2]) || SourceMissing(s, f[1], "moved")) {
         return;
       }
       // MoveFile has no field that permits replacing, so whatever stands at the destination, file
       // or folder, is given as the reason.
       if (Exists(s, f[2])) {
         Warn(s, Quoted(f[2]) + " exists: nothing moved");
       } else {
         Warn(s, NotMade(s, f[2], "moved"));
       }
     }},
    {{"CreateDir", CommandFamily::kFile, kFolderField,
      "создаёт папку вместе с недостающими родительскими папками"},
     Paths({1}),
     Access::kChange,
     [](Session& s, const Fields& f) { ForceDirectories(s.dir, f[1]); }},
    {{"DelDir", CommandFamily::kFile, kFolderField,
      "удаляет папку со всем содержимым (без корзины)"},
     Paths({1}),
     Access::kChange,
     [](Session& s, const Fields& f) {
       ShellDeleteFolder(s.dir, f[1], s.changes);
     }},
    {{"MoveDir", CommandFamily::kFile, kFromToFields,
      "перемещает папку (или файлы по маске, например папка\\*.txt)"},
     Paths({1, 2}),
     Access::kMove,
     [](Session& s, const Fields& f) {
       // Has to come before the move, since afterwards the source is gone and would be reported as
       // missing. The result is not used: the shell function is called either way.
       SourceMissing(s, f[1], "moved");
       ShellMoveFolder(s.dir, f[1], f[2], s.prompt, s.changes);
     }},
    {{"CopyDir", CommandFamily::kFile, kFromToFields,
      "копирует папку (или файлы по маске, например папка\\*.txt)"},
     Paths({1, 2}),
     Access::kCopyTree,
     [](Session& s, const Fields& f) {
       // Called for its warning only; the copy is attempted whatever it returns.
       SourceMissing(s, f[1], "copied");
       ShellCopyFolder(s.dir, f[1], f[2], s.prompt, s.changes);
     }},
    {{"LTXLoad", CommandFamily::kLtx, kFileField,
      "выбирает LTX-файл для следующих LTX-команд"},
     Paths({1}),
     Access::kNone,
     [](Session& s, const Fields& f) { s.ltx_file = f[1]; }},
    {{"LTXSelectSection", CommandFamily::kLtx, kSectionField,
      "выбирает секцию для следующих LTX-команд (LTXSelectSection@@ — "
      "ключи до первого заголовка секции, как в fsgame.ltx)"},
     0,
     Access::kNone,
     [](Session& s, const Fields& f) {
       s.ltx_section = f[1];
       s.ltx_section_chosen = true;
       // Never npos here: the command was found, so an '@' ended its name.
       const size_t last = s.line.rfind('@');
       // "LTXSelectSection@respawn@bar@" has selected "respawn" by now; the warning shows the line
       // that would select "respawn@bar".
       if (!f[2].empty()) {
         const std::string whole(WholeSection(s.line));
         Warn(s, "the section name ends at the first '@': " + Quoted(f[1]) +
                     " is selected; LTXSelectSectionAt@" + whole +
                     "@ selects " + Quoted(whole));
       } else if (f[1].empty() && last + 1 < s.line.size()) {
         Warn(s,
              "the name after the last '@' is dropped: the section with "
              "the empty name (the lines before the first header) is "
              "selected");
       }
     }},
    {{"LTXSelectSectionAt", CommandFamily::kLtx, kWholeSectionField,
      "выбирает секцию, в имени которой есть @: имя — всё между первым и "
      "последним @ строки (LTXSelectSectionAt@respawn@bar@ выбирает "
      "respawn@bar)"},
     0,
     Access::kNone,
     [](Session& s, const Fields&) {
       // Reads the line and not the fields, so neither an '@' in the name nor the limit on the
       // number of fields cuts it short.
       s.ltx_section = WholeSection(s.line);
       s.ltx_section_chosen = true;
     }},
    {{"LTXSetValue", CommandFamily::kLtx, kKeyValueFields,
      "задаёт значение ключа в выбранной секции; *n, /n, +n, -n вычисляют "
      "новое значение из текущего, ^n (n от 1) возводит его в квадрат"},
     0,
     Access::kLtxEdit,
     [](Session& s, const Fields& f) {
       LtxChange change;
       // Section is evaluated as an argument, so a missing file or section choice raises before
       // the LTX file is touched. The change is asked for only when an observer will receive it;
       // otherwise Tell returns at once.
       LTXSetValue(s.dir, s.ltx_file, Section(s), f[1], f[2], s.warnings,
                   s.changes != nullptr ? &change : nullptr);
       Tell(s, f[1], change);
     }},
    {{"LTXDeleteSection",
      CommandFamily::kLtx,
      {},
      "удаляет выбранную секцию со всеми её ключами"},
     0,
     Access::kLtxEdit,
     [](Session& s, const Fields&) {
       LtxChange change;
       LTXDeleteSection(s.dir, s.ltx_file, Section(s),
                        s.changes != nullptr ? &change : nullptr);
       // No single key is concerned, so the observer gets an empty one.
       Tell(s, {}, change);
     }},
    {{"LTXDeleteKey", CommandFamily::kLtx, kKeyField,
      "удаляет ключ из выбранной секции"},
     0,
     Access::kLtxEdit,
     [](Session& s, const Fields& f) {
       LtxChange change;
       LTXDeleteKey(s.dir, s.ltx_file, Section(s), f[1],
                    s.changes != nullptr ? &change : nullptr);
       Tell(s, f[1], change);
     }},
    {{"Load", CommandFamily::kText, kFileField,
      "загружает текстовый файл для следующих команд правки"},
     Paths({1}),
     Access::kLoad,
     [](Session& s, const Fields& f) { s.text.Load(f[1]); }},
    {{"DelStrNum", CommandFamily::kText, kLineField,
      "удаляет строку с этим номером (строки считаются с 1)"},
     0,
     Access::kTextEdit,
     [](Session& s, const Fields& f) { s.text.DelStrNum(LineIndex(f[1])); }},
    {{"SetStrNum", CommandFamily::kText, kLineTextFields,
      "заменяет строку с этим номером текстом"},
     0,
     Access::kTextEdit,
     [](Session& s, const Fields& f) {
       // Without a closing '@' after the text, field 2 is empty and the line is replaced by an
       // empty one.
       s.text.SetStrNum(LineIndex(f[1]), f[2]);
     }},
    {{"InsertStrNum", CommandFamily::kText, kLineTextFields,
      "вставляет текст новой строкой с этим номером"},
     0,
     Access::kTextEdit,
     [](Session& s, const Fields& f) {
       // Number 1 becomes index 0, which puts the text before the first line.
       s.text.InsertStrNum(LineIndex(f[1]), f[2]);
     }},
    {{"MoveStrNum", CommandFamily::kText, kTwoLinesFields,
      "меняет местами две строки"},
     0,
     Access::kTextEdit,
     [](Session& s, const Fields& f) {
       // Field 2 is converted first, so if both conversions fail, its error is the one raised.
       const int second = LineIndex(f[2]);
       const int first = LineIndex(f[1]);
       s.text.MoveStrNum(first, second);
     }},
    {{"DelStr", CommandFamily::kText, kTextField,
      "удаляет первое вхождение текста"},
     0,
     Access::kTextEdit,
     [](Session& s, const Fields& f) { s.text.DelStr(f[1]); }},
    {{"SetStr", CommandFamily::kText, kSetStrFields,
      "заменяет первое вхождение текста"},
     0,
     Access::kTextEdit,
     [](Session& s, const Fields& f) { s.text.SetStr(f[1], f[2]); }},
    {{"InsertStr", CommandFamily::kText, kInsertStrFields,
      "вставляет текст после первого вхождения образца (перед ним, если "
      "третий параметр b)"},
     0,
     Access::kTextEdit,
     [](Session& s, const Fields& f) { s.text.InsertStr(f[1], f[2], f[3]); }},
};

// Copies the info part of each row at compile time into an array of its own, because CommandTable
// returns a span and needs the CommandInfo entries side by side in storage that lasts.
constexpr auto kCommandInfos = [] {
  std::array<CommandInfo, std::size(kCommands)> infos{};
  for (size_t i = 0; i < infos.size(); ++i) infos[i] = kCommands[i].info;
  return infos;
}();

// Names compare byte for byte, letter case significant.
const Command* FindCommand(std::string_view name) {
  // The pointer returned refers to the constant table, so it stays valid for the whole run.
  for (const Command& c : kCommands) {
    if (c.info.name == name) return &c;
  }
  return nullptr;
}

// A line that holds an '@' and starts with a word (blanks around it
// allowed) was probably meant as a command; other lines are comments.
void WarnUnknownCommand(Session& s, std::string_view line,
                        std::string_view name) {
  if (line.find('@') == std::string_view::npos) return;
  const std::string_view word = TrimBlanks(name);
  if (word.empty()) return;
  for (char c : word) {
    // A single character other than an ASCII letter, such as a digit, a blank inside or a Cyrillic
    // letter, makes the line a comment, and nothing is said about it.
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return;
  }
  // name itself was not found, so if the trimmed word is, the blanks are the only fault.
  if (FindCommand(word) != nullptr) {
    Warn(s, "command " + Quoted(name) +
                " has blanks around its name: the line does nothing");
    return;
  }
  // Comes before the search for a similar name, where letter case is folded and could no longer be
  // given as the reason.
  for (const Command& c : kCommands) {
    if (EqualsNoCase(c.info.name, word)) {
      Warn(s, "command " + Quoted(name) +
                  " is written in the wrong letter "
                  "case: the line does nothing; did you mean " +
                  Quoted(c.info.name) + "?");
      return;
    }
  }
  const Command* nearest = nullptr;
  // With the strict comparison below, starting at 3 lets only distances of 1 and 2 through, and on
  // a tie the earlier row wins. "CopyFle" is 1 away from "CopyFile" and gets it suggested.
  size_t best = 3;  // a slip of a letter or two
  for (const Command& c : kCommands) {
    size_t d = EditDistance(FoldedCopy(word), FoldedCopy(c.info.name));
    if (d < best) {
      best = d;
      nearest = &c;
    }
  }
  std::string message =
      "unknown command " + Quoted(name) + ": the line does nothing";
  if (nearest != nullptr) {
    message += "; did you mean " + Quoted(nearest->info.name) + "?";
  }
  Warn(s, message);
}

}  // namespace

std::span<const CommandInfo> CommandTable() { return kCommandInfos; }

bool IsPathField(std::string_view command, int field) {
  const Command* c = FindCommand(command);
  // The range test comes before the shift, because shifting by a negative or too large count is
  // undefined. CopyFile has the bits 6: field 2 tests 4 and is a path, field 3 tests 8 and is not.
  return c != nullptr && field >= 1 && field <= 3 &&
         (c->path_fields & (1u << field)) != 0;
}

// Lets the class hold a Session, a type of the unnamed namespace, behind a nested type that is
// defined only here.
struct PatchEngine::State {
  State(const GameFolder& dir, ShellPrompt& prompt) : session(dir, prompt) {}
  Session session;
};

PatchEngine::PatchEngine(const GameFolder& dir, ShellPrompt& prompt)
    : state_(std::make_unique<State>(dir, prompt)) {}

// Defined here because destroying state_ needs the complete State.
PatchEngine::~PatchEngine() = default;

// A line that names no command changes nothing and raises nothing. Errors from the command itself
// are not caught here and reach the caller, with the changes made up to then left in place.
void PatchEngine::CMD(std::string_view line) {
  const Fields fields = SplitFields(line);
  const Command* command = FindCommand(fields[0]);
  Session& session = state_->session;
  if (command == nullptr) {
    if (session.warnings != nullptr) {
      WarnUnknownCommand(session, line, fields[0]);
    }
    return;
  }
  // A path above the game folder names nothing: the command goes on as on
  // a missing path, and says so.
  if (session.warnings != nullptr) {
    for (int f = 1; f <= 3; ++f) {
      if ((command->path_fields & (1u << f)) != 0 &&
          GameFolder::LeavesFolder(fields[f])) {
        session.warnings->Warn(std::string(fields[f]) +
                               " leaves the game folder");
      }
    }
  }
  // The observer is told before the command runs, so the files are still in their earlier state
  // and a command that fails afterwards has been reported too. The names are passed as the script
  // wrote them.
  if (session.observer != nullptr) {
    AccessObserver& o = *session.observer;
    switch (command->access) {
      case Access::kNone:
        break;
      case Access::kCopyFile:
        o.ReadsFile(fields[1]);
        // Reported even when field 3 may keep the existing file; what really happened is left to
        // the change observer.
        o.Changes(fields[2]);
        break;
      case Access::kCopyTree:
        o.ReadsTree(fields[1]);
        o.Changes(fields[2]);
        break;
      case Access::kMove:
        o.Changes(fields[1]);
        o.Changes(fields[2]);
        break;
      case Access::kChange:
        o.Changes(fields[1]);
        break;
      case Access::kLtxEdit:
        // An edit keeps the rest of the file, so its result depends on the old content as well.
        // Without an earlier LTXLoad the name is empty here, and the command then raises in
        // Section.
        o.ReadsFile(session.ltx_file);
        o.Changes(session.ltx_file);
        break;
      case Access::kLoad:
        o.ReadsFile(fields[1]);
        break;
      case Access::kTextEdit:
        // No read is reported: the edit works on the buffer that Load filled and overwrites the
        // file with it.
        o.Changes(session.text.file_name());
        break;
    }
  }
  // Must precede run, which reads it for the section commands. The view is good only during this
  // call.
  session.line = line;
  command->run(session, fields);
  // Reached only if the command did not raise, so the buffer has been saved by now, even when a
  // search found nothing to edit.
  if (command->access == Access::kTextEdit && session.changes != nullptr) {
    session.changes->TextSaved(session.text.file_name());
  }
}

// The sink is not owned and must live as long as it is set. Null turns off the warnings together
// with the disk checks made only for them.
void PatchEngine::set_warnings(PatchWarnings* sink) {
  state_->session.warnings = sink;
}

const std::string& PatchEngine::ltx_file() const {
  return state_->session.ltx_file;
}

const std::string& PatchEngine::ltx_section() const {
  return state_->session.ltx_section;
}

const std::string& PatchEngine::text_file() const {
  return state_->session.text.file_name();
}

bool PatchEngine::fresh() const {
  const Session& s = state_->session;
  // The section has its own flag because choosing the empty name also counts as a choice. A Load
  // of a file that does not exist leaves the engine fresh.
  return s.ltx_file.empty() && !s.ltx_section_chosen && !s.text.loaded();
}

void PatchEngine::Restart() {
  const Session& old = state_->session;
  auto state = std::make_unique<State>(old.dir, old.prompt);
  state->session.warnings = old.warnings;
  state->session.observer = old.observer;
  // old lies inside the current state, so everything needed from it is read before this assignment
  // destroys it, along with the LTX choice and the text buffer.
  state_ = std::move(state);
}

// Takes only what script lines have built up. The folder, the prompt, the sink and the observers
// are not part of it, and Resume leaves them as they are.
EngineState PatchEngine::Snapshot() const {
  const Session& s = state_->session;
  EngineState state;
  state.ltx_file = s.ltx_file;
  state.ltx_section = s.ltx_section;
  state.ltx_section_chosen = s.ltx_section_chosen;
  state.text = s.text.Snapshot();
  return state;
}

void PatchEngine::Resume(const EngineState& state) {
  Session& s = state_->session;
  s.ltx_file = state.ltx_file;
  s.ltx_section = state.ltx_section;
  s.ltx_section_chosen = state.ltx_section_chosen;
  // The buffer comes from the saved state and not from disk, so the next edit writes these lines
  // over whatever the file holds by then.
  s.text.Resume(state.text);
}

// Reads only the line and the table: nothing is run and no session state is used. For an unknown
// command the list is empty and loads is false.
std::vector<std::string> PatchEngine::PathFields(std::string_view line,
                                                 bool* loads) {
  *loads = false;
  const Fields fields = SplitFields(line);
  const Command* command = FindCommand(fields[0]);
  std::vector<std::string> paths;
  if (command == nullptr) return paths;
  for (int f = 1; f <= 3; ++f) {
    if ((command->path_fields & (1u << f)) != 0) {
      // Copied, so the result may outlive line. A path field left out of the line is still added,
      // as an empty string: "CopyFile@a@" gives "a" and "".
      paths.emplace_back(fields[f]);
    }
  }
  *loads = command->info.name == "LTXLoad" || command->info.name == "Load";
  return paths;
}

void PatchEngine::set_observer(AccessObserver* observer) {
  state_->session.observer = observer;
}

// Not owned, like the other two; it takes effect with the next command.
void PatchEngine::set_changes(ChangeObserver* changes) {
  state_->session.changes = changes;
}

}  // namespace mirvald

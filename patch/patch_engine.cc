#include "patch/patch_engine.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>

#include "patch/ltx_patcher.h"
#include "patch/other_patcher.h"
#include "platform/convert.h"
#include "platform/file_ops.h"
#include "platform/game_folder.h"
#include "platform/shell_ops.h"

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
  return static_cast<int32_t>(static_cast<uint32_t>(StrToInt(field)) - 1u);
}

// What one engine holds for the whole run.
struct Session {
  Session(const GameFolder& d, ShellPrompt& p) : dir(d), prompt(p), text(d) {}

  const GameFolder& dir;
  ShellPrompt& prompt;
  PatchWarnings* warnings = nullptr;
  AccessObserver* observer = nullptr;
  std::string ltx_file;
  std::string ltx_section;
  OtherPatcher text;
};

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

// Bits of the fields (1..3) that a command takes as paths.
constexpr unsigned Paths(std::initializer_list<int> fields) {
  unsigned bits = 0;
  for (int f : fields) bits |= 1u << f;
  return bits;
}

struct Command {
  CommandInfo info;
  unsigned path_fields;
  Access access;
  // Converts the fields the command takes as numbers or a boolean, then
  // acts.
  void (*run)(Session& s, const Fields& f);
};

constexpr std::string_view kCopyFileFields[] = {"источник", "назначение",
                                                "не заменять"};
constexpr std::string_view kFileField[] = {"файл"};
constexpr std::string_view kFromToFields[] = {"источник", "назначение"};
constexpr std::string_view kFolderField[] = {"папка"};
constexpr std::string_view kSectionField[] = {"секция"};
constexpr std::string_view kKeyValueFields[] = {"ключ", "значение"};
constexpr std::string_view kKeyField[] = {"ключ"};
constexpr std::string_view kLineField[] = {"номер строки"};
constexpr std::string_view kLineTextFields[] = {"номер строки", "текст"};
constexpr std::string_view kTwoLinesFields[] = {"номер строки", "номер строки"};
constexpr std::string_view kTextField[] = {"текст"};
constexpr std::string_view kSetStrFields[] = {"текст", "замена"};
constexpr std::string_view kInsertStrFields[] = {"текст", "образец", "где"};

constexpr Command kCommands[] = {
    {{"CopyFile", CommandFamily::kFile, kCopyFileFields,
      "копирует файл; если третий параметр истинен (1 или True), "
      "существующий файл назначения не заменяется (0 или False — "
      "заменяется)"},
     Paths({1, 2}),
     Access::kCopyFile,
     [](Session& s, const Fields& f) {
       const bool keep_existing = StrToBool(f[3]);
       CopyFile(s.dir, f[1], f[2], keep_existing);
     }},
    {{"DeleteFile", CommandFamily::kFile, kFileField, "удаляет файл"},
     Paths({1}),
     Access::kChange,
     [](Session& s, const Fields& f) { DeleteFile(s.dir, f[1]); }},
    {{"MoveFile", CommandFamily::kFile, kFromToFields,
      "перемещает или переименовывает файл"},
     Paths({1, 2}),
     Access::kMove,
     [](Session& s, const Fields& f) { MoveFile(s.dir, f[1], f[2]); }},
    {{"CreateDir", CommandFamily::kFile, kFolderField,
      "создаёт папку вместе с недостающими родительскими папками"},
     Paths({1}),
     Access::kChange,
     [](Session& s, const Fields& f) { ForceDirectories(s.dir, f[1]); }},
    {{"DelDir", CommandFamily::kFile, kFolderField,
      "удаляет папку со всем содержимым (без корзины)"},
     Paths({1}),
     Access::kChange,
     [](Session& s, const Fields& f) { ShellDeleteFolder(s.dir, f[1]); }},
    {{"MoveDir", CommandFamily::kFile, kFromToFields,
      "перемещает папку (или файлы по маске, например папка\\*.txt)"},
     Paths({1, 2}),
     Access::kMove,
     [](Session& s, const Fields& f) {
       ShellMoveFolder(s.dir, f[1], f[2], s.prompt);
     }},
    {{"CopyDir", CommandFamily::kFile, kFromToFields,
      "копирует папку (или файлы по маске, например папка\\*.txt)"},
     Paths({1, 2}),
     Access::kCopyTree,
     [](Session& s, const Fields& f) {
       ShellCopyFolder(s.dir, f[1], f[2], s.prompt);
     }},
    {{"LTXLoad", CommandFamily::kLtx, kFileField,
      "выбирает LTX-файл для следующих LTX-команд"},
     Paths({1}),
     Access::kNone,
     [](Session& s, const Fields& f) { s.ltx_file = f[1]; }},
    {{"LTXSelectSection", CommandFamily::kLtx, kSectionField,
      "выбирает секцию для следующих LTX-команд"},
     0,
     Access::kNone,
     [](Session& s, const Fields& f) { s.ltx_section = f[1]; }},
    {{"LTXSetValue", CommandFamily::kLtx, kKeyValueFields,
      "задаёт значение ключа в выбранной секции; *n, /n, +n, -n вычисляют "
      "новое значение из текущего, ^n (n от 1) возводит его в квадрат"},
     0,
     Access::kLtxEdit,
     [](Session& s, const Fields& f) {
       LTXSetValue(s.dir, s.ltx_file, s.ltx_section, f[1], f[2]);
     }},
    {{"LTXDeleteSection",
      CommandFamily::kLtx,
      {},
      "удаляет выбранную секцию со всеми её ключами"},
     0,
     Access::kLtxEdit,
     [](Session& s, const Fields&) {
       LTXDeleteSection(s.dir, s.ltx_file, s.ltx_section);
     }},
    {{"LTXDeleteKey", CommandFamily::kLtx, kKeyField,
      "удаляет ключ из выбранной секции"},
     0,
     Access::kLtxEdit,
     [](Session& s, const Fields& f) {
       LTXDeleteKey(s.dir, s.ltx_file, s.ltx_section, f[1]);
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
       s.text.SetStrNum(LineIndex(f[1]), f[2]);
     }},
    {{"InsertStrNum", CommandFamily::kText, kLineTextFields,
      "вставляет текст новой строкой с этим номером"},
     0,
     Access::kTextEdit,
     [](Session& s, const Fields& f) {
       s.text.InsertStrNum(LineIndex(f[1]), f[2]);
     }},
    {{"MoveStrNum", CommandFamily::kText, kTwoLinesFields,
      "меняет местами две строки"},
     0,
     Access::kTextEdit,
     [](Session& s, const Fields& f) {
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

constexpr auto kCommandInfos = [] {
  std::array<CommandInfo, std::size(kCommands)> infos{};
  for (size_t i = 0; i < infos.size(); ++i) infos[i] = kCommands[i].info;
  return infos;
}();

// Names compare byte for byte, letter case significant.
const Command* FindCommand(std::string_view name) {
  for (const Command& c : kCommands) {
    if (c.info.name == name) return &c;
  }
  return nullptr;
}

}  // namespace

std::span<const CommandInfo> CommandTable() { return kCommandInfos; }

struct PatchEngine::State {
  State(const GameFolder& dir, ShellPrompt& prompt) : session(dir, prompt) {}
  Session session;
};

PatchEngine::PatchEngine(const GameFolder& dir, ShellPrompt& prompt)
    : state_(std::make_unique<State>(dir, prompt)) {}

PatchEngine::~PatchEngine() = default;

void PatchEngine::CMD(std::string_view line) {
  const Fields fields = SplitFields(line);
  const Command* command = FindCommand(fields[0]);
  if (command == nullptr) return;
  Session& session = state_->session;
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
  if (session.observer != nullptr) {
    AccessObserver& o = *session.observer;
    switch (command->access) {
      case Access::kNone:
        break;
      case Access::kCopyFile:
        o.ReadsFile(fields[1]);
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
        o.ReadsFile(session.ltx_file);
        o.Changes(session.ltx_file);
        break;
      case Access::kLoad:
        o.ReadsFile(fields[1]);
        break;
      case Access::kTextEdit:
        o.Changes(session.text.file_name());
        break;
    }
  }
  command->run(session, fields);
}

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
  return s.ltx_file.empty() && s.ltx_section.empty() && !s.text.loaded();
}

void PatchEngine::set_observer(AccessObserver* observer) {
  state_->session.observer = observer;
}

}  // namespace mirvald

/*
 * Parses the arguments of mirvald-tool, runs the chosen command and writes the help texts and
 * usage errors. ToolMain parses in two rounds: first the options before the command against the
 * global table, then what follows the command's name against that command's own table plus --help.
 * ParseOptions does both rounds through CLI11 and hands back values, operands and unknown options,
 * which ToolMain checks before it settles the game folder, builds a ToolContext and calls the
 * command's run function. The option and command tables feed both the parser and the help
 * printers, so the two agree.
 */
#include "tool/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>
#include <ostream>
#include <sstream>

#include "mirvald_version.h"
#include "platform/error.h"
#include "platform/game_folder.h"
#include "platform/native_path.h"
#include "platform/text.h"
#include "tool/status_line.h"

namespace mirvald {
namespace {

// ToolMain looks the parsed values up as "game-dir", "help" and "version", the keys KeyOf makes
// from the long names here. Renaming a long name means changing that lookup too, or the option is
// accepted and then ignored.
constexpr ToolOption kGlobalOptions[] = {
    {"-C,--game-dir", "DIR",
     "work in the game folder DIR, as if started there (relative paths are "
     "taken from DIR)"},
    {"-h,--help", "", "show the help and exit"},
    {"--version", "", "show the version and exit"},
};

constexpr ExitCodeInfo kExitCodes[] = {
    {kExitDone, "done"},
    {kExitFailure,
     "an error, its message on standard error; for check, problems found, "
     "on standard output; under --strict, warnings"},
    {kExitRefused,
     "a usage error or a refusal (for instance a mod that is installed "
     "already); the reason is on standard error"},
};

// Kept out of the commands' own tables: ToolMain adds it before parsing and CommandHelpText adds
// it to the printed options. A command table that listed -h or --help itself would make CLI11
// throw for a duplicate name, and that exception is no ParseError, so ToolMain would not catch it.
constexpr ToolOption kHelpOption = {"-h,--help", "",
                                    "describe the command and exit"};

// Declared ahead because kHelpCommands stores its address, while its body reaches that same table
// again through ToolHelpText and FindToolCommand.
int Help(ToolContext& ctx, const std::vector<std::string>& args);
int PrintUsageError(std::ostream& err, std::string_view command,
                    std::string_view reason);

constexpr ToolCommand kHelpCommands[] = {
    {"help", "[COMMAND]", "describe the commands, or one command", Help},
};

int Help(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.empty()) {
    ctx.out << ToolHelpText();
    return kExitDone;
  }
  if (args.size() > 1) return UsageError(ctx, "help", "one command, please");
  const ToolCommand* command = FindToolCommand(args[0]);
  if (command == nullptr) {
    return UsageError(ctx, "help", "unknown command '" + args[0] + "'");
  }
  ctx.out << CommandHelpText(*command);
  return kExitDone;
}

// The long name without its dashes ("quiet"), else the short one.
std::string KeyOf(const ToolOption& option) {
  // "-C,--game-dir" gives "game-dir", because the first name with two dashes wins wherever it
  // stands. With short names alone, the last one listed is the key.
  std::string key;
  for (const std::string& name : OptionNames(option)) {
    if (name.starts_with("--")) return name.substr(2);
    key = name.substr(1);
  }
  return key;
}

// "[-q]" or "[--port N]": the shortest name, for usage lines.
std::string UsageForm(const ToolOption& option) {
  // Takes the first name listed without comparing lengths, so a table has to put the short name
  // first. The names must not be empty, since front() needs an element.
  std::vector<std::string> names = OptionNames(option);
  std::string form = "[" + names.front();
  if (!option.value_name.empty()) form += " " + std::string(option.value_name);
  return form + "]";
}

// Lines of "  FORM  SUMMARY" with the summaries in one column, wrapped at
// word breaks to fit 79 columns.
void PrintTable(std::ostream& out,
                const std::vector<std::pair<std::string, std::string>>& rows) {
  constexpr size_t kLineWidth = 79;
  size_t width = 0;
  for (const auto& [form, summary] : rows) width = std::max(width, form.size());
  // The cap of 30 keeps one long form from squeezing the summaries: the indent is at most 34,
  // which leaves at least 45 columns for text. With a longest form of 12, the indent is 16 and the
  // room 63.
  width = std::min<size_t>(width, 30);
  const std::string indent(width + 4, ' ');
  for (const auto& [form, summary] : rows) {
    out << "  " << form;
    size_t column = 2 + form.size();
    // A form wider than the column gets a line to itself and its summary starts below. This also
    // keeps column smaller than the indent, so the unsigned subtraction for the padding cannot
    // wrap around.
    if (form.size() > width) {
      out << '\n';
      column = 0;
    }
    std::string_view rest = summary;
    bool first = true;
    while (!rest.empty()) {
      size_t room = kLineWidth - indent.size();
      size_t cut = rest.size();
      if (cut > room) {
        // A blank exactly at index room still counts, as the piece before it is then room
        // characters long. A word too long for the line has no such blank; it is cut at the next
        // one and sticks out rather than being split.
        cut = rest.rfind(' ', room);
        if (cut == std::string_view::npos || cut == 0) cut = rest.find(' ');
        if (cut == std::string_view::npos) cut = rest.size();
      }
      if (!first) column = 0;
      out << std::string(indent.size() - column, ' ') << rest.substr(0, cut)
          << '\n';
      // Drops the printed piece and the blank it was cut at. The last piece has no blank after it,
      // hence the min; at least one character goes in each round, so the loop ends.
      rest.remove_prefix(std::min(rest.size(), cut + 1));
      first = false;
    }
    // The loop above writes the line ends, and it does not run for an empty summary.
    if (summary.empty()) out << '\n';
  }
}

// CLI11 reads its arguments from the back.
std::vector<std::string> Reversed(std::vector<std::string>::const_iterator from,
                                  std::vector<std::string>::const_iterator to) {
  return std::vector<std::string>(std::make_reverse_iterator(to),
                                  std::make_reverse_iterator(from));
}

// The reason of a parse error, in the tool's words where CLI11's are
// unclear.
std::string ParseErrorReason(const CLI::ParseError& e,
                             const std::vector<CLI::Option*>& options) {
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    for (const CLI::Option* option : options) {
      std::string name = option->get_name();
      // The colon is part of the comparison so that an option such as --port does not match a
      // message about --port-range.
      if (!std::string_view(e.what()).starts_with(name + ":")) continue;
      // No stored result means that the value was missing; otherwise the mismatch is reported as a
      // repeated option.
      if (option->count() == 0) return name + " needs a value";
      return name + " is given more than once";
    }
  }
  return e.what();
}

// The outcome of one ParseOptions call. An option that was not given has no key in values, so
// contains() tells whether it was; a flag that was given maps to an empty string.
struct ParsedOptions {
  ToolOptionValues values;
  std::vector<std::string> operands;
  std::vector<std::string> unknown;  // options that none of the table knows
};

// Parses args against a table of options; all else is an operand.
// Throws CLI::ParseError, its reason readable through ParseErrorReason.
// "--json=yes" as "--json", "--json=no" as nothing: the values a flag
// takes (yes, no, true, false, 1, 0, letter case aside). Returns false, with
// *reason set, for another value.
bool FlagValues(std::span<const ToolOption> table,
                const std::vector<std::string>& args, bool stop_at_operand,
                std::vector<std::string>* out, std::string* reason) {
  bool options_end = false;
  for (const std::string& arg : args) {
    // Before the command, the first operand ends the options.
    if (stop_at_operand && !arg.starts_with("-")) options_end = true;
    // Only long options written with "=" are rewritten. Arguments after "--", or after the first
    // operand when stop_at_operand is set, are copied as they are, because they belong to the
    // command or are operands.
    const size_t equals = arg.find('=');
    if (options_end || arg == "--" || !arg.starts_with("--") ||
        equals == std::string::npos) {
      options_end = options_end || arg == "--";
      out->push_back(arg);
      continue;
    }
    const std::string name = arg.substr(0, equals);
    const ToolOption* flag = nullptr;
    for (const ToolOption& o : table) {
      for (const std::string& n : OptionNames(o)) {
        if (n == name && o.value_name.empty()) flag = &o;
      }
    }
    // An unknown name or an option that takes a value, such as --game-dir=DIR, is left for CLI11
    // to judge.
    if (flag == nullptr) {
      out->push_back(arg);
      continue;
    }
    // The comparison uses the folded value, so "--json=YES" becomes "--json" and "--json=0" adds
    // nothing to out. The error message quotes the value as it was typed.
    const std::string value = FoldedCopy(arg.substr(equals + 1));
    if (value == "yes" || value == "true" || value == "1") {
      out->push_back(name);
    } else if (value != "no" && value != "false" && value != "0") {
      *reason = name + " takes yes, no, true, false, 1 or 0, not '" +
                arg.substr(equals + 1) + "'";
      return false;
    }
  }
  return true;
}

// With stop_at_operand, parsing ends at the first operand, and that operand and what follows come
// back untouched for the second round. Without it, options and operands may be mixed until "--".
// On a CLI::ParseError, *reason is already filled in, and callers print that instead of the
// exception's own text.
ParsedOptions ParseOptions(std::span<const ToolOption> table,
                           const std::vector<std::string>& given,
                           bool stop_at_operand, std::string* reason) {
  std::vector<std::string> args;
  if (!FlagValues(table, given, stop_at_operand, &args, reason)) {
    // ValidationError is a kind of ParseError, so the callers' one catch clause covers this case
    // too. It is thrown outside the try block below, which keeps the reason FlagValues wrote.
    throw CLI::ValidationError(*reason);
  }
  CLI::App app;
  // Removes CLI11's built-in -h and --help. Both tables bring their own, and adding the same names
  // twice would throw.
  app.set_help_flag();
  // Unrecognised options end up in remaining() instead of raising an error, so that ToolMain can
  // name them in its own words.
  app.allow_extras();
  // "/x" is a path on every system, never an option.
  app.allow_windows_style_options(false);
  if (stop_at_operand) app.prefix_command();
  // Filled in table order, one entry per row: the loop after parsing pairs options[i] with
  // table[i].
  std::vector<CLI::Option*> options;
  for (const ToolOption& o : table) {
    std::string names(o.names);
    if (o.value_name.empty()) {
      options.push_back(app.add_flag(names));
    } else if (o.repeatable) {
      // TakeAll lets the option occur several times. Without it, as for the plain options below,
      // CLI11 rejects a second occurrence, which ParseErrorReason words as "is given more than
      // once".
      options.push_back(
          app.add_option(names)
              ->type_name(std::string(o.value_name))
              ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
    } else {
      options.push_back(
          app.add_option(names)->type_name(std::string(o.value_name)));
    }
  }
  ParsedOptions parsed;
  // CLI11 writes into parsed.operands during parse(). In the other mode no positional is declared,
  // so that the command's name stops the parse and lands in the extras.
  if (!stop_at_operand) app.add_option("operands", parsed.operands);
  // All that follows "--" is an operand (CLI11 leaves it to the extras
  // when extras are allowed).
  auto end_of_options = args.end();
  if (!stop_at_operand) {
    end_of_options = std::find(args.begin(), args.end(), "--");
  }
  std::vector<std::string> reversed = Reversed(args.begin(), end_of_options);
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    *reason = ParseErrorReason(e, options);
    throw;
  }
  for (size_t i = 0; i < table.size(); ++i) {
    if (options[i]->count() == 0) continue;
    std::string value;
    if (table[i].repeatable) {
      for (const std::string& result : options[i]->results()) {
        // Repeated values are joined by newlines into one string, "a" and "b" becoming "a\nb";
        // ToolContext::Values splits them again.
        if (!value.empty()) value += '\n';
        value += result;
      }
    } else if (!table[i].value_name.empty()) {
      value = options[i]->as<std::string>();
    }
    parsed.values[KeyOf(table[i])] = value;
  }
  std::vector<std::string> rest = app.remaining();
  if (stop_at_operand) {
    // Everything from the first operand on; options before it that are
    // not in the table are unknown.
    size_t i = 0;
    // Sorts the extras of the first round: "-x list --json" gives the unknown option "-x" and the
    // operands "list" and "--json". A lone "-" counts as an operand, and a "--" ends the search
    // and is dropped.
    while (i < rest.size() && rest[i].size() > 1 && rest[i][0] == '-' &&
           rest[i] != "--") {
      parsed.unknown.push_back(rest[i++]);
    }
    if (i < rest.size() && rest[i] == "--") ++i;
    parsed.operands.assign(rest.begin() + static_cast<ptrdiff_t>(i),
                           rest.end());
  } else {
    parsed.unknown = rest;
    // The operands CLI11 collected come first, then what stood behind "--", without the "--"
    // itself: "a -- -b" yields "a" and "-b".
    if (end_of_options != args.end()) {
      parsed.operands.insert(parsed.operands.end(), end_of_options + 1,
                             args.end());
    }
  }
  return parsed;
}

// Takes a plain stream because ToolMain needs it before a ToolContext exists; UsageError is the
// variant for running commands. The usage line is added only if the command is found, and the
// result is the exit code to return.
int PrintUsageError(std::ostream& err, std::string_view command,
                    std::string_view reason) {
  err << "mirvald-tool " << command << ": " << reason << '\n';
  if (const ToolCommand* c = FindToolCommand(command)) {
    err << "usage: " << UsageLine(*c) << '\n';
  }
  return kExitRefused;
}

}  // namespace

std::span<const ToolOption> GlobalToolOptions() { return kGlobalOptions; }

// Undoes the joining in ParseOptions: "a\nb" gives two values. An option that was not given yields
// an empty vector, while an empty string yields one empty value.
std::vector<std::string> ToolContext::Values(std::string_view long_name) const {
  std::vector<std::string> values;
  const std::string* joined = Value(long_name);
  if (joined == nullptr) return values;
  size_t start = 0;
  for (size_t cut; (cut = joined->find('\n', start)) != std::string::npos;
       start = cut + 1) {
    values.push_back(joined->substr(start, cut - start));
  }
  values.push_back(joined->substr(start));
  return values;
}

// The order here is the order in the help text, and it decides which entry wins if two share a
// name or are equally near. The pointers lead into the tables themselves, which therefore have to
// outlive the caller's use of them. The explicit span gives the braced list a single element type.
std::vector<const ToolCommand*> AllToolCommands() {
  std::vector<const ToolCommand*> all;
  for (auto table :
       {PatchToolCommands(), CatalogueToolCommands(), OrderToolCommands(),
        ConfigToolCommands(), SavedToolCommands(), OnlineToolCommands(),
        UpdateToolCommands(), AuthorToolCommands(), ImportToolCommands(),
        RelationToolCommands(), ChangeToolCommands(), ProfileToolCommands(),
        ModpackToolCommands(), CatalogueListToolCommands(),
        std::span<const ToolCommand>(kHelpCommands)}) {
    for (const ToolCommand& c : table) all.push_back(&c);
  }
  return all;
}

const ToolCommand* FindToolCommand(std::string_view name) {
  for (const ToolCommand* c : AllToolCommands()) {
    if (c->name == name) return c;
  }
  return nullptr;
}

const ToolCommand* NearestToolCommand(std::string_view name) {
  // A slip is a letter or two in a name; beyond that, or beyond half the
  // typed name, the guess is more likely wrong than right.
  const size_t limit = std::min<size_t>(3, (name.size() + 1) / 2);
  const ToolCommand* nearest = nullptr;
  // Starting one above the limit makes the strict comparison accept distances up to the limit
  // itself. For "hep" the limit is min(3, 4 / 2) = 2 and best starts at 3. On a tie the command
  // listed first stays.
  size_t best = limit + 1;
  for (const ToolCommand* c : AllToolCommands()) {
    size_t d = EditDistance(FoldedCopy(name), FoldedCopy(c->name));
    if (d < best) {
      best = d;
      nearest = c;
    }
  }
  return nearest;
}

std::span<const ExitCodeInfo> ToolExitCodes() { return kExitCodes; }

// Splits at commas and trims no blanks: "-C,--game-dir" gives "-C" and "--game-dir". Empty names
// give an empty vector.
std::vector<std::string> OptionNames(const ToolOption& option) {
  std::vector<std::string> names;
  std::string_view rest = option.names;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    names.emplace_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return names;
}

std::string OptionForm(const ToolOption& option) {
  std::string form;
  for (const std::string& name : OptionNames(option)) {
    if (!form.empty()) form += ", ";
    form += name;
  }
  if (!option.value_name.empty()) form += " " + std::string(option.value_name);
  return form;
}

std::string UsageLine(const ToolCommand& command) {
  std::string line = "mirvald-tool " + std::string(command.name);
  for (const ToolOption& o : command.options) line += " " + UsageForm(o);
  if (!command.usage.empty()) line += " " + std::string(command.usage);
  return line;
}

std::string ToolHelpText() {
  std::ostringstream out;
  out << "usage: mirvald-tool [-C DIR] COMMAND [OPTIONS] [ARGS...]\n"
         "Installs mods into a game folder's catalogue and applies them. "
         "Works in\nthe current folder as the game folder, or in DIR.\n"
         "\noptions before the command:\n";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const ToolOption& o : kGlobalOptions) {
    rows.emplace_back(OptionForm(o), std::string(o.summary));
  }
  PrintTable(out, rows);
  out << "\ncommands:\n";
  rows.clear();
  for (const ToolCommand* c : AllToolCommands()) {
    // Cuts off the 13 characters of "mirvald-tool " that UsageLine puts in front; sizeof also
    // counts the closing null, hence the minus one. The literal must stay the same as the one in
    // UsageLine.
    rows.emplace_back(UsageLine(*c).substr(sizeof("mirvald-tool ") - 1),
                      std::string(c->summary));
  }
  PrintTable(out, rows);
  out << "\nexit status:\n";
  rows.clear();
  for (const ExitCodeInfo& e : kExitCodes) {
    rows.emplace_back(std::to_string(e.code), std::string(e.meaning));
  }
  PrintTable(out, rows);
  out << "\n'mirvald-tool COMMAND --help' describes one command; '--' ends "
         "the options.\n";
  return out.str();
}

std::string CommandHelpText(const ToolCommand& command) {
  std::ostringstream out;
  out << "usage: " << UsageLine(command) << '\n';
  // The summary in lines of at most 79 columns, broken at blanks.
  std::string_view rest = command.summary;
  while (!rest.empty()) {
    size_t cut = rest.size();
    if (cut > 79) {
      cut = rest.rfind(' ', 79);
      if (cut == std::string_view::npos || cut == 0) cut = rest.find(' ');
      if (cut == std::string_view::npos) cut = rest.size();
    }
    out << rest.substr(0, cut) << '\n';
    rest.remove_prefix(std::min(rest.size(), cut + 1));
  }
  std::vector<std::pair<std::string, std::string>> rows;
  for (const ToolOption& o : command.options) {
    rows.emplace_back(OptionForm(o), std::string(o.summary));
  }
  rows.emplace_back(OptionForm(kHelpOption), std::string(kHelpOption.summary));
  out << "\noptions:\n";
  PrintTable(out, rows);
  return out.str();
}

// args starts after the program's name, since its first operand is taken as the command. The
// return value is the process's exit code. Exceptions other than Error that a command throws pass
// through to the caller.
int ToolMain(const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err, bool err_is_terminal) {
  ParsedOptions global;
  std::string reason;
  try {
    global = ParseOptions(kGlobalOptions, args, true, &reason);
  } catch (const CLI::ParseError&) {
    err << "mirvald-tool: " << reason << "\n"
        << "usage: mirvald-tool [-C DIR] COMMAND [OPTIONS] [ARGS...]\n";
    return kExitRefused;
  }
  // Checked before --help and --version, so an unknown option is refused even when one of them is
  // given as well.
  if (!global.unknown.empty()) {
    err << "mirvald-tool: unknown option '" << global.unknown.front()
        << "' (before the command: -C DIR, --help, --version)\n";
    return kExitRefused;
  }
  if (global.values.contains("help")) {
    out << ToolHelpText();
    return kExitDone;
  }
  if (global.values.contains("version")) {
    out << "mirvald-tool " << kVersion << '\n';
    return kExitDone;
  }
  if (global.operands.empty()) {
    err << "mirvald-tool: no command given\n"
           "usage: mirvald-tool [-C DIR] COMMAND [OPTIONS] [ARGS...]\n"
           "'mirvald-tool --help' lists the commands.\n";
    return kExitRefused;
  }
  const std::string& name = global.operands.front();
  const ToolCommand* command = FindToolCommand(name);
  if (command == nullptr) {
    err << "mirvald-tool: unknown command '" << name << "'";
    if (const ToolCommand* nearest = NearestToolCommand(name)) {
      err << "; did you mean '" << nearest->name << "'?\n";
    } else {
      err << " ('mirvald-tool --help' lists the commands)\n";
    }
    return kExitRefused;
  }

  // The command's own options, and --help; the rest are its operands.
  std::vector<ToolOption> table(command->options.begin(),
                                command->options.end());
  table.push_back(kHelpOption);
  std::vector<std::string> rest(global.operands.begin() + 1,
                                global.operands.end());
  ParsedOptions parsed;
  try {
    parsed = ParseOptions(table, rest, false, &reason);
  } catch (const CLI::ParseError&) {
    return PrintUsageError(err, command->name, reason);
  }
  if (!parsed.unknown.empty()) {
    return PrintUsageError(err, command->name,
                           "unknown option '" + parsed.unknown.front() + "'");
  }
  // Answered before the folder is looked at, so a command's help works even where the game folder
  // is wrong or the current one cannot be read.
  if (parsed.values.contains("help")) {
    out << CommandHelpText(*command);
    return kExitDone;
  }

  int error_number = 0;
  std::optional<std::string> root = CurrentFolder(&error_number);
  if (!root) {
    err << "mirvald-tool: cannot read the current folder: "
        << SystemReason(error_number) << '\n';
    return kExitFailure;
  }
  // -C names the game folder; the process stays where it was started, and
  // relative operands are taken from the game folder (ToolPath).
  if (auto it = global.values.find("game-dir"); it != global.values.end()) {
    // A folder given by the user that does not work out is a refusal, whereas an unreadable
    // current folder above is a failure; the exit codes differ accordingly.
    root = FolderArgument(*root, it->second);
    if (!root) {
      err << "mirvald-tool: -C: '" << it->second << "' is no folder\n";
      return kExitRefused;
    }
  }
  GameFolder dir(*root);
  // "quiet" has to be looked up here, before parsed.values is moved into the context. The status
  // line must also outlive ctx, which holds its address and writes errors through its stream.
  StatusLine status(err, err_is_terminal && !parsed.values.contains("quiet"));
  ToolContext ctx{dir, out, status.stream(), std::move(parsed.values), &status};
  try {
    return command->run(ctx, parsed.operands);
  } catch (const Error& e) {
    // Written through ctx.err, the status line's stream, like the command's own messages, and not
    // straight to err.
    ctx.err << e.message() << '\n';
    if (!e.reason().empty()) ctx.err << e.reason() << '\n';
    return kExitFailure;
  }
}

// Asks nothing: it reports the replacement and agrees to it. Paths below the game folder are shown
// relative to it, others in full.
ReplaceAnswer ReplacingPrompt::AskReplace(const std::string& target_native) {
  std::string shown = target_native;
  const std::string prefix = JoinNative(dir_.root(), "");
  if (shown.starts_with(prefix)) shown.erase(0, prefix.size());
  err_ << "replacing " << shown << '\n';
  return ReplaceAnswer::kReplace;
}

// An argument that the game folder can resolve is passed on unchanged; anything else is made
// absolute, starting from the game folder and not from the process's current folder.
std::string ToolPath(const ToolContext& ctx, const std::string& arg) {
  if (ctx.dir.Resolve(arg)) return arg;
  return AbsoluteNativeFrom(ctx.dir.root(), arg);
}

// Accepts digits only, so a sign, a blank or an empty text gives nullopt. The limit of nine digits
// keeps the result at 999999999 or less, which fits even a 32-bit size_t; leading zeros count
// towards it. "42" runs through 4 and then 4 * 10 + 2.
std::optional<size_t> DecimalNumber(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

int UsageError(ToolContext& ctx, std::string_view command,
               std::string_view reason) {
  return PrintUsageError(ctx.err, command, reason);
}

}  // namespace mirvald

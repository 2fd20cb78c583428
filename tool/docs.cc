/*
 * Builds three texts from the tool's command table and returns each as a string: a manual page for
 * the command-line tool, one for the window, and a bash completion script. Options, commands and
 * exit codes are read from the table at each call, so a new command appears in them without a
 * change here. The prose is fixed text that already holds its roff escapes, while text from the
 * table passes through Roff first. Usage lines are split into words, which the manual turns into
 * fonts and the completion into shell actions. The functions share no state and can be called in
 * any order.
 */
#include "tool/docs.h"

#include <algorithm>
#include <sstream>
#include <string_view>
#include <vector>

#include "mirvald_version.h"
#include "tool/command_line.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

// Text for roff: backslashes and minus signs escaped, and a line that
// starts with a control character kept as text.
std::string Roff(std::string_view text) {
  std::string out;
  // True at the beginning, because the caller may put the text at the start of an output line, as
  // it does with summaries.
  bool line_start = true;
  for (char c : text) {
    // roff takes a line that begins with a dot or an apostrophe as a request and would not print
    // it. The escape \& has no width but is now the first character: ".ini" becomes "\&.ini".
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    // \e prints a backslash, and \- a minus sign that can be copied into a shell, where a bare "-"
    // may be set as a hyphen. So "a-b\c" becomes "a\-b\ec".
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out.push_back(c);
    }
    // Set after the character is written, so a newline makes the next one count as the first of
    // its line.
    line_start = c == '\n';
  }
  return out;
}

// Splits at whitespace, so several blanks count as one and an empty text gives no words. Brackets
// stay on their words: "[marked-only on|off]" gives "[marked-only" and "on|off]", and the callers
// have to deal with halves of a pair.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// True for a word with at least one capital and no small letter, ASCII only. "DIR" and "N" are
// placeholders, "on" is not, and neither is "1" or an empty word, which have no capital. Digits
// and signs do not decide.
bool IsPlaceholder(std::string_view word) {
  bool upper = false;
  for (char c : word) {
    if (c >= 'a' && c <= 'z') return false;
    upper = upper || (c >= 'A' && c <= 'Z');
  }
  return upper;
}

// One operand of a usage line: placeholders in italics, literal words in
// bold, brackets, bars and dots as they are.
std::string RoffOperand(std::string_view word) {
  std::string out;
  // The characters since the last bracket, bar or dot, which get one font together.
  std::string run;
  // Writes the waiting characters in their font and starts afresh. It does nothing when none wait,
  // so that marks in a row, as in "]...", give no empty font changes.
  auto flush = [&] {
    if (run.empty()) return;
    // Roff is applied to the run alone. The font escapes are added around it, since their
    // backslashes must reach roff as they are. \fR returns to the normal font.
    out += (IsPlaceholder(run) ? "\\fI" : "\\fB") + Roff(run) + "\\fR";
    run.clear();
  };
  for (char c : word) {
    // Each mark ends a run, so the parts get their fonts separately: "on|off]" becomes
    // "\fBon\fR|\fBoff\fR]". A dot needs no escape here because the caller writes a blank before
    // the operand, so it cannot begin a line.
    if (c == '[' || c == ']' || c == '|' || c == '.') {
      flush();
      out.push_back(c);
    } else {
      run.push_back(c);
    }
  }
  // A word that does not end in a mark still has its last run waiting.
  flush();
  return out;
}

// "\fB\-q\fR, \fB\-\-quiet\fR" or "\fB\-\-port\fR \fIN\fR".
std::string RoffOption(const ToolOption& option) {
  std::string out;
  for (const std::string& name : OptionNames(option)) {
    // Only between names: out is empty just before the first one.
    if (!out.empty()) out += ", ";
    out += "\\fB" + Roff(name) + "\\fR";
  }
  // An empty value_name means a flag, which takes no placeholder. The value is shown once, after
  // the last name, and holds for all of them.
  if (!option.value_name.empty()) {
    out += " \\fI" + Roff(option.value_name) + "\\fR";
  }
  return out;
}

// "[\fB\-q\fR]": the shortest name, as the usage line has it.
std::string RoffUsageOption(const ToolOption& option) {
  // Uses the first name that OptionNames gives, so an option must have at least one: front() of an
  // empty list is undefined. With a value the result is like "[\fB\-\-port\fR \fIN\fR]".
  std::string out = "[\\fB" + Roff(OptionNames(option).front()) + "\\fR";
  if (!option.value_name.empty()) {
    out += " \\fI" + Roff(option.value_name) + "\\fR";
  }
  return out + "]";
}

std::string Header(std::string_view name) {
  std::string upper(name);
  // Changes only the letters a to z, so the result does not depend on the locale.
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return ".TH " + Roff(upper) + " 1 \"\" \"mirvald " + std::string(kVersion) +
         "\" \"User Commands\"\n";
}

// The section about files, shared by both pages, so a change here shows in both. It is finished
// roff and is not passed through Roff: a backslash has to be written as an escape, and a line of
// prose must not begin with a dot or an apostrophe. Each .TP takes the line after it as the tag
// and the text that follows as its description. Adjacent literals are joined without a newline, so
// a line of the page ends only at a written \n.
constexpr std::string_view kFiles =
    ".SH FILES\n"
    "All names lie in the game folder.\n"
    ".TP\n"
    ".B modlist.ini\n"
    "The local catalogue: one section per installed mod, named after the "
    "mod, with its mark (Enabled) and file name (ModFName); the list of the "
    "active profile, its order the load order (move).\n"
    ".TP\n"
    ".B profiles/\n"
    "The other profiles' lists, one file each, in the format of modlist.ini "
    "after a record [MirvaldProfile] that holds the profile's Name.\n"
    ".TP\n"
    ".B mods/\n"
    "A copy of each installed package, as ModFName.mvmd.\n"
    ".TP\n"
    ".B modpict/\n"
    "The picture of each installed mod, as ModFName.gif.\n"
    ".TP\n"
    ".B temp/\n"
    "The work folder: packages are extracted into it; removed at the end.\n"
    ".TP\n"
    ".B gamedata/\n"
    "Rebuilt from the installed mods' scripts at each launch that finds it "
    "out of date.\n"
    ".TP\n"
    ".B bin/XR_3DA.exe\n"
    "The game, started by a launch in the folder bin.\n"
    ".PP\n"
    "The program's own files beside them:\n"
    ".TP\n"
    ".B mirvald.ini\n"
    "Settings of this game folder, a profile file: in section\n"
    ".BR [launch] ,\n"
    ".B MarkedOnly=1\n"
    "launches only the marked mods (0 or missing: all of them; see config),\n"
    ".B SaveAsked=1\n"
    "records that the window has asked once before moving files out of "
    "gamedata; in section\n"
    ".BR [profiles] ,\n"
    ".B Active\n"
    "names the profile that modlist.ini holds; section\n"
    ".B [catalogues]\n"
    "lists online catalogues, one key each,\n"
    ".IR NAME = URL ,\n"
    "the built-in one when none is set.\n"
    "A missing file or key means the behaviour without it.\n"
    ".TP\n"
    ".B mirvald.journal\n"
    "What the last launch read and made: the mods and packages it applied, "
    "the files of gamedata it left, and what its scripts left for a later "
    "one (the LTX file and section selected, the text buffer, the entries "
    "of temp). When it shows that a rebuild would give what is there, a "
    "launch leaves gamedata as it is; when mods were only added at the end "
    "of the list since, and their scripts meet nothing of temp that the "
    "earlier mods left, only their scripts run, on top of gamedata "
    "(\\(lqadding N mods to gamedata\\(rq). That gamedata is as the last "
    "launch left it is then found out while they run: a file they would "
    "change is looked at first, and where the player changed gamedata, "
    "the player's files are saved and gamedata is rebuilt whole. A missing "
    "or damaged journal means a full rebuild, never a failure.\n"
    ".TP\n"
    ".B mirvald.log\n"
    "Lines that launches append: when gamedata was rebuilt and why, and "
    "where files went that the program did not make.\n"
    ".TP\n"
    ".B gamedata.saved/\n"
    "Files of gamedata that the program did not make (added or changed "
    "since the last launch; with no journal, all of gamedata, by one "
    "rename), moved with their folders into a folder named after the date "
    "and time before a rebuild (see saved). Nothing the program did not "
    "make is ever deleted.\n"
    ".TP\n"
    ".B mirvald.changes\n"
    "The record of changes of the last launch that rebuilt gamedata (or "
    "added mods to it, the record going on): for "
    "every file it made, replaced, edited, moved or deleted, the mods and "
    "script lines that did it, and the values of every LTX key set or "
    "deleted; read by changes, conflicts and why. A text file of lines, "
    "sealed by its last line: a torn or edited record is ignored. A launch "
    "that ends early leaves the record of what it did until then; one that "
    "is skipped keeps it.\n";

}  // namespace

// Alternates fixed prose with lists from the table: the global options, the commands and the exit
// codes. What the prose says about single commands is not taken from the table, so it has to be
// changed by hand when they change.
std::string ToolManPage() {
  std::ostringstream out;
  // In these literals "\\-" reaches roff as \-. The requests .BR and .IR switch fonts from one
  // argument to the next and join them without a blank, which puts a comma or full stop in the
  // normal font right after a bold word.
  out << Header("mirvald-tool")
      << ".SH NAME\n"
         "mirvald\\-tool \\- install, apply and check game mods from the "
         "command line\n"
         ".SH SYNOPSIS\n"
         ".B mirvald\\-tool\n"
         "[\\fB\\-C\\fR \\fIDIR\\fR] \\fICOMMAND\\fR [\\fIOPTIONS\\fR] "
         "[\\fIARGS\\fR...]\n"
         ".SH DESCRIPTION\n"
         ".B mirvald\\-tool\n"
         "carries out the operations of the mod manager's window,\n"
         ".BR mirvald (1),\n"
         "on a game folder: the current folder, or the one that\n"
         ".B \\-C\n"
         "names. The commands that use the local catalogue create the "
         "folders mods, modpict and temp first and remove temp at their "
         "end, as the window does.\n"
         ".PP\n"
         "Standard output carries only what a command produces: the lists "
         "of\n"
         ".B list\n"
         "and\n"
         ".BR commands ,\n"
         "the address of\n"
         ".BR serve ,\n"
         "the report of\n"
         ".BR make\\-catalogue ,\n"
         "the findings of\n"
         ".BR check .\n"
         "Refusals, errors, warnings and progress go to standard error. "
         "Progress is shown only when standard error is a terminal, and "
         "never with\n"
         ".BR \\-\\-quiet .\n"
         ".PP\n"
         "Mod names are shown as the window shows them: valid UTF\\-8 as it "
         "is, anything else read as Windows\\-1251.\n"
         ".B mark\n"
         "and\n"
         ".B remove\n"
         "find a mod by its name or its file name, without regard to letter "
         "case, typed in either encoding.\n"
         ".PP\n"
         ".BR run ,\n"
         ".B apply\n"
         "and\n"
         ".B launch\n"
         "report what the patch engine passes over without a word as "
         "warnings on standard error,\n"
         ".IR SCRIPT : LINE :\n"
         "warning:\n"
         ".IR MESSAGE :\n"
         "a line that looks like a command but names none (also one in the "
         "wrong letter case), a copy or move whose source is missing or that "
         "was not made, a path that leaves the game folder. Warnings change "
         "nothing;\n"
         ".B \\-\\-strict\n"
         "makes them a failure.\n"
         ".PP\n"
         "In an LTX file, the keys before the first section header form the "
         "section with the empty name, which\n"
         ".B LTXSelectSection@@\n"
         "selects: files without headers, such as fsgame.ltx, can be "
         "edited. A section whose name holds @ is selected with\n"
         ".BI LTXSelectSectionAt@ NAME @\\fR,\n"
         "the name being everything between the line's first and last @ "
         "(LTXSelectSectionAt@respawn@bar_visitors@ selects "
         "respawn@bar_visitors);\n"
         ".B LTXSelectSection\n"
         "ends the name at its first @, and says so. Arithmetic (+, \\-, *, "
         "/, ^) on a value that is not an integer, such as 25.000000, counts "
         "it as 0 and warns:\n"
         ".IR SCRIPT : LINE :\n"
         "warning:\n"
         ".I VALUE\n"
         "is not an integer; counted as 0.\n"
         ".PP\n"
         "No package makes the tool hold more than a few tens of megabytes: "
         "a main.patch larger than 16 MiB or of more than 1000000 lines is "
         "refused by\n"
         ".BR apply ,\n"
         ".BR launch ,\n"
         ".B run\n"
         "and\n"
         ".BR check ;\n"
         "of info.txt, the six head lines and a description of up to 64 KiB "
         "are read, a longer description is cut (and\n"
         ".B install\n"
         "says so); previews larger than 16 MiB are neither served nor "
         "written.\n"
         ".PP\n"
         "Options come before the operands or among them; an option of a "
         "command comes after the command's name.\n"
         ".B \\-\\-\n"
         "ends the options: every argument after it is an operand. An "
         "argument that begins with / is a path, on Windows too. A flag "
         "may be given a value:\n"
         ".BR \\-\\-json=yes ,\n"
         ".BR no ,\n"
         ".BR true ,\n"
         ".BR false ,\n"
         ".B 1\n"
         "or\n"
         ".BR 0 ;\n"
         "any other value is a usage error.\n"
         ".PP\n"
         "Relative paths among the operands are taken from the game folder; "
         "the tool never changes its current folder. A command that changes "
         "a game folder (every command of the local catalogue, and\n"
         ".BR run )\n"
         "refuses, with exit status 2, a folder that holds none of "
         "bin/XR_3DA.exe, modlist.ini and mods/, and creates nothing there: "
         "name the game folder with\n"
         ".BR \\-C .\n"
         ".SH OPTIONS\n"
         "Before the command:\n";
  // Three lines for each option: the request, the names as its tag, the summary as its text. The
  // tag has to be a single line, since .TP takes no more than the next one.
  for (const ToolOption& o : GlobalToolOptions()) {
    out << ".TP\n" << RoffOption(o) << '\n' << Roff(o.summary) << '\n';
  }
  out << ".SH COMMANDS\n";
  for (const ToolCommand* c : AllToolCommands()) {
    // The name, its options and its operands stay on one line, which is the tag of .TP; the
    // newline comes only before the summary. For serve the line is "\fBserve\fR [\fB\-\-port\fR
    // \fIN\fR] \fIDIR\fR".
    out << ".TP\n\\fB" << Roff(c->name) << "\\fR";
    for (const ToolOption& o : c->options) out << ' ' << RoffUsageOption(o);
    // The usage text of the table holds the operands alone. The options were written just before
    // from their own list, so both never appear twice.
    for (const std::string& w : Words(c->usage)) out << ' ' << RoffOperand(w);
    out << '\n' << Roff(c->summary) << '\n';
    // .RS and .RE set the command's options further in, below its summary. They must come as a
    // pair; a command without options gets neither.
    if (!c->options.empty()) {
      out << ".RS\n";
      for (const ToolOption& o : c->options) {
        out << ".TP\n" << RoffOption(o) << '\n' << Roff(o.summary) << '\n';
      }
      out << ".RE\n";
    }
  }
  out << ".SH EXIT STATUS\n";
  // The codes come from the same list as the tool's help, so the page and the help agree.
  for (const ExitCodeInfo& e : ToolExitCodes()) {
    out << ".TP\n.B " << e.code << '\n' << Roff(e.meaning) << '\n';
  }
  out << kFiles
      << ".SH EXAMPLES\n"
         ".EX\n"
         "mirvald\\-tool \\-C ~/games/stalker install ~/Downloads/maps.mvmd\n"
         "mirvald\\-tool \\-C ~/games/stalker list \\-\\-json\n"
         "mirvald\\-tool \\-C ~/games/stalker launch \\-\\-strict\n"
         "mirvald\\-tool pack maps/ maps.mvmd && mirvald\\-tool check "
         "maps.mvmd\n"
         "mirvald\\-tool import \\-\\-option \"Weapons/1. Main\" "
         "~/Downloads/Weapons.7z\n"
         "mirvald\\-tool sort\n"
         ".EE\n"
         ".SH PACKAGES THAT NEED OTHERS\n"
         "A package may hold\n"
         ".B requires.txt\n"
         "(one line a mod it needs: its ModFName, and after a blank the least "
         "version, as in \\(lqbase 1.5\\(rq) and\n"
         ".B conflicts.txt\n"
         "(one ModFName a line: mods it cannot go with). Lines starting with ; "
         "or # are comments. install names what is missing and what clashes, "
         "apply and launch warn (under \\-\\-strict they refuse before "
         "anything is done), sort puts every requirement first, and "
         "make\\-catalogue writes them as the keys Requires and Conflicts.\n"
         ".SH SEE ALSO\n"
         ".BR mirvald (1)\n";
  return out.str();
}

// The window's options and exit codes are fixed text here, not taken from a table, and have to be
// kept in step with the program by hand. Only the list of the tool's commands at the end is
// generated.
std::string WindowManPage() {
  std::ostringstream out;
  // A backslash to be printed is written as \e, as in the path of the game's program: a bare one
  // would start a roff escape and swallow the letter after it.
  out << Header("mirvald")
      << ".SH NAME\n"
         "mirvald \\- the window of the mod manager for the game\n"
         ".SH SYNOPSIS\n"
         ".B mirvald\n"
         "[\\fB\\-\\-version\\fR] [\\fB\\-\\-help\\fR] "
         "[\\fIGAME_FOLDER\\fR] [\\fIMOD\\fR]\n"
         ".SH DESCRIPTION\n"
         ".B mirvald\n"
         "installs mod packages (.mvmd) into the local catalogue of a game "
         "folder, from disk or from an online catalogue, shows the installed "
         "mods with their marks, and starts the game after rebuilding its "
         "gamedata folder from the installed mods' patch scripts, in list "
         "order.\n"
         ".PP\n"
         "The game folder is\n"
         ".I GAME_FOLDER\n"
         "when given; otherwise the current folder when it holds "
         "bin\\eXR_3DA.exe, modlist.ini or mods; otherwise the game folder "
         "chosen "
         "at an earlier start, or one asked for in a folder dialog (and "
         "remembered).\n"
         ".PP\n"
         ".I MOD\n"
         "(a package, a zip, 7z, rar or tar archive, or a folder holding a "
         "gamedata) is installed into that game folder, as the install "
         "button does; a sole argument that is a file is such a mod, so that "
         "packages open with the program. Packages, archives and folders "
         "dropped onto the window are installed too.\n"
         ".SH OPTIONS\n"
         ".TP\n"
         "\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n"
         "show the help and exit\n"
         ".TP\n"
         ".B \\-\\-version\n"
         "show the version and exit\n"
         ".TP\n"
         ".B \\-\\-\n"
         "end the options: the next argument is the game folder\n"
         ".SH EXIT STATUS\n"
         ".TP\n"
         ".B 0\n"
         "the window was closed, or the folder dialog cancelled\n"
         ".TP\n"
         ".B 1\n"
         "no display can be reached (no X display or Wayland socket where "
         "\\fBDISPLAY\\fR and \\fBWAYLAND_DISPLAY\\fR point); it says how "
         "to get one:\n"
         ".B xvfb\\-run \\-a mirvald\n"
         "gives a virtual display,\n"
         ".B QT_QPA_PLATFORM=offscreen\n"
         "draws the window off screen\n"
         ".TP\n"
         ".B 2\n"
         "a usage error\n"
      << kFiles
      << ".SH SEE ALSO\n"
         ".BR mirvald\\-tool (1),\n"
         "which carries out the same operations from the command line: ";
  // Puts a comma before each command but the first. The prose above ends in a blank, not a
  // newline, so the names continue its sentence, and the full stop after the loop closes it.
  bool first = true;
  for (const ToolCommand* c : AllToolCommands()) {
    out << (first ? "" : ", ") << "\\fB" << Roff(c->name) << "\\fR";
    first = false;
  }
  out << ".\n";
  return out.str();
}

namespace {

// The words of a list, for a bash string in single quotes.
std::string Joined(const std::vector<std::string>& words) {
  // Puts one blank between the words and none at the ends. Nothing is quoted, so the words must
  // hold no single quote, which would end the shell string, and no blank, which would make two
  // suggestions out of one.
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// Every name of every option, so that both "-q" and "--quiet" are offered. Placeholders of values
// are left out, as they are not typed as they stand.
std::vector<std::string> OptionWords(std::span<const ToolOption> options) {
  std::vector<std::string> words;
  for (const ToolOption& o : options) {
    for (const std::string& name : OptionNames(o)) words.push_back(name);
  }
  return words;
}

// What an operand of a usage line completes to: a bash expression that
// fills COMPREPLY from $cur, or empty for nothing (a URL, a mod's name).
std::string OperandCompletion(std::string_view word) {
  // The word without brackets and dots, so one comparison serves for optional and repeated
  // operands: "[DIR]" becomes "DIR" and "SCRIPT..." becomes "SCRIPT". It is also why a file name
  // such as OUT.mvmd is compared as "OUTmvmd" below.
  std::string plain;
  for (char c : word) {
    if (c != '[' && c != ']' && c != '.') plain.push_back(c);
  }
  // $commands is expanded by the shell when the completion runs; it is a local variable of the
  // script's main function.
  if (plain == "COMMAND") return "_mirvald_tool_words \"$commands\"";
  if (plain == "DIR" || plain == "FOLDER") return "_mirvald_tool_dirs";
  // This has to come before the test for a bar. "ARCHIVE|FOLDER" would otherwise count as a list
  // of fixed words, and as both are in capitals nothing would be left of it. compgen -f offers
  // folders as well as files, which suits both.
  if (plain == "PACKAGE" || plain == "SCRIPT" || plain == "TARGET" ||
      plain == "OUTmvmd" || plain == "ARCHIVE|FOLDER") {
    return "_mirvald_tool_files";
  }
  if (plain.find('|') != std::string::npos) {
    // The fixed words; a placeholder among them ("N") completes to nothing.
    std::string words;
    std::istringstream alternatives(plain);
    // Takes the alternatives one by one: "on|off" gives the words "on off".
    for (std::string w; std::getline(alternatives, w, '|');) {
      // Drops an alternative that is all capitals, so "N|all" would offer just "all". The test
      // also holds for an empty alternative, which is dropped too.
      if (std::all_of(w.begin(), w.end(),
                      [](char c) { return c >= 'A' && c <= 'Z'; })) {
        continue;
      }
      words += (words.empty() ? "" : " ") + w;
    }
    return "_mirvald_tool_words '" + words + "'";
  }
  // The caller turns this into an action that does nothing. A single fixed word, such as the
  // "marked-only" of config, ends here as well.
  return "";
}

}  // namespace

// Writes the script from top to bottom: the helper functions, a loop over the words before the
// cursor, then the choice of what to offer. The table is gone through several times, once for each
// case statement that needs arms for the commands. A new kind of operand needs an entry in
// OperandCompletion; a new command or option needs nothing here.
std::string BashCompletion() {
  std::vector<std::string> names;
  for (const ToolCommand* c : AllToolCommands()) names.emplace_back(c->name);
  std::ostringstream out;
  // The shell helpers read $cur, a local variable of _mirvald_tool, which bash lets the functions
  // it calls see. mapfile -t makes one suggestion of each line, so a file name with blanks stays
  // whole. The loop starts at 1 to pass over the program's name and stops before the word being
  // typed. Once "--" has set ended, every later word counts as an operand, even with a dash in
  // front.
  out << "# bash completion for mirvald-tool, made from its command table.\n"
         "\n"
         "_mirvald_tool_words() {\n"
         "  mapfile -t COMPREPLY < <(compgen -W \"$1\" -- \"$cur\")\n"
         "}\n"
         "_mirvald_tool_dirs() {\n"
         "  compopt -o filenames 2>/dev/null\n"
         "  mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n"
         "}\n"
         "_mirvald_tool_files() {\n"
         "  compopt -o filenames 2>/dev/null\n"
         "  mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
         "}\n"
         "\n"
         "_mirvald_tool() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]}\n"
         "  local prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
         "  local commands='"
      << Joined(names)
      << "'\n"
         "  local command='' operand=0 ended=0 i\n"
         "  COMPREPLY=()\n"
         "  # The command is the first word that is no option of its own "
         "or\n"
         "  # the value of one; then count the operands before the cursor.\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    local word=${COMP_WORDS[i]}\n"
         "    if [[ -z $command ]]; then\n"
         "      case $word in\n"
         "        -C | --game-dir) ((i++)) ;;\n"
         "        --) ;;\n"
         "        -*) ;;\n"
         "        *) command=$word ;;\n"
         "      esac\n"
         "    elif ((ended)) || [[ $word != -* ]]; then\n"
         "      ((operand++))\n"
         "    elif [[ $word == -- ]]; then\n"
         "      ended=1\n"
         "    else\n"
         "      case \"$command $word\" in\n";
  // Options that take a value skip it.
  for (const ToolCommand* c : AllToolCommands()) {
    // One arm for each name of an option with a value, such as 'serve --port') ((i++)). Without
    // it, in "serve --port 80 " the 80 would count as an operand, and the folder would be looked
    // for at place 1 instead of 0.
    for (const ToolOption& o : c->options) {
      if (o.value_name.empty()) continue;
      for (const std::string& name : OptionNames(o)) {
        out << "        '" << c->name << ' ' << name << "') ((i++)) ;;\n";
      }
    }
  }
  // While no command has been typed, three things can follow: a folder after -C or --game-dir, an
  // option when the word begins with a dash, else a command's name. The return keeps this case
  // away from the arms below, which need a command.
  out << "      esac\n"
         "    fi\n"
         "  done\n"
         "  if [[ -z $command ]]; then\n"
         "    case $prev in\n"
         "      -C | --game-dir)\n"
         "        _mirvald_tool_dirs\n"
         "        return\n"
         "        ;;\n"
         "    esac\n"
         "    if [[ $cur == -* ]]; then\n"
         "      _mirvald_tool_words '"
      << Joined(OptionWords(GlobalToolOptions()))
      << "'\n"
         "    else\n"
         "      _mirvald_tool_words \"$commands\"\n"
         "    fi\n"
         "    return\n"
         "  fi\n"
         "  case \"$command $prev\" in\n";
  // The same options again, now for the word just before the cursor. There a value is being typed,
  // and the script returns with COMPREPLY empty, so neither operands nor options are offered in
  // its place.
  for (const ToolCommand* c : AllToolCommands()) {
    for (const ToolOption& o : c->options) {
      // A flag gets no arm, because an operand or another option may follow it directly.
      if (o.value_name.empty()) continue;
      for (const std::string& name : OptionNames(o)) {
        out << "    '" << c->name << ' ' << name << "') return ;;\n";
      }
    }
  }
  // Options are offered only before "--"; after it a word with a dash is an operand and goes on to
  // the last case.
  out << "  esac\n"
         "  if ((!ended)) && [[ $cur == -* ]]; then\n"
         "    case $command in\n";
  for (const ToolCommand* c : AllToolCommands()) {
    std::vector<std::string> words = OptionWords(c->options);
    // Every command answers these two, but they are not in its option list, so they are added
    // here. A command without options of its own still gets them.
    words.push_back("-h");
    words.push_back("--help");
    out << "      " << c->name << ") _mirvald_tool_words '" << Joined(words)
        << "' ;;\n";
  }
  out << "    esac\n"
         "    return\n"
         "  fi\n"
         "  case \"$command\" in\n";
  for (const ToolCommand* c : AllToolCommands()) {
    // Split in the same way as for the manual. The position of a word in this list is its place on
    // the command line, counted from 0.
    std::vector<std::string> operands = Words(c->usage);
    // Such a command gets no arm, so nothing is suggested after it; an empty inner case is
    // avoided.
    if (operands.empty()) continue;
    out << "    " << c->name << ")\n      case $operand in\n";
    // The shell variable operand holds the number of operands before the cursor, which is the
    // index of the one being typed. For "[marked-only on|off]" this gives "0) : ;;" and "1)
    // _mirvald_tool_words 'on off' ;;".
    for (size_t i = 0; i < operands.size(); ++i) {
      const std::string action = OperandCompletion(operands[i]);
      // A repeated last operand ("SCRIPT...") completes at every place
      // from its own on.
      const bool repeated = operands[i].ends_with("...");
      // Bash takes the first arm that fits, so the numbered arms before "*" keep their places and
      // "*" gets the rest. A repeated operand must therefore be the last one: arms after "*" would
      // not be reached. ":" is the shell's command that does nothing.
      out << "        " << (repeated ? "*" : std::to_string(i)) << ") "
          << (action.empty() ? ":" : action) << " ;;\n";
    }
    out << "      esac\n      ;;\n";
  }
  // Ties the function to the tool's name, so bash calls it when a word of such a command line is
  // completed.
  out << "  esac\n"
         "}\n"
         "complete -F _mirvald_tool mirvald-tool\n";
  return out.str();
}

}  // namespace mirvald

// The manual pages and the bash completion made from the command table:
// read by the real groff and bash.
#include "tool/docs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wine.h"
#include "tool/command_line.h"

namespace mirvald {
namespace {

using testing::ChildProcess;
using testing::ReadBytes;
using testing::TempDir;

// Runs the real groff and bash on text generated from the command table and compares what they
// print with that table or with fixed lists. Each test writes its input into a fresh temporary
// folder, finds the program with Program and skips when it is absent or the test runs under Wine.
// RunIn then starts one process per check in that folder and hands back its exit code and both
// output streams as an Outcome. An exit code of -1 stands for a process that gave none.
struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// The folder is also the child's working folder, so arguments such as "mirvald.1" can stay
// relative. If the child does not start, the result keeps -1 and two empty strings.
Outcome RunIn(const TempDir& dir, const std::vector<std::string>& argv) {
  ChildProcess::Options options;
  options.working_folder = dir.str();
  options.stdin_path = testing::kNullDevice;
  options.stdout_path = (dir / ".out").string();
  options.stderr_path = (dir / ".err").string();
  Outcome outcome;
  {
    // The inner block ends the child's lifetime before its output files are read.
    ChildProcess child(argv, options);
    if (!child.started()) return outcome;
    outcome.exit_code = child.Wait().value_or(-1);
  }
  outcome.out = ReadBytes(dir / ".out");
  outcome.err = ReadBytes(dir / ".err");
  return outcome;
}

// Looks in two fixed folders only and does not consult PATH. An empty result means not found,
// which the tests turn into a skip.
std::string Program(const std::string& name) {
  for (const char* folder : {"/usr/bin/", "/bin/"}) {
    if (std::filesystem::exists(std::string(folder) + name)) {
      return folder + name;
    }
  }
  return "";
}

// Both pages format without a warning, and the tool's page shows every
// usage line of the help and every exit code.
TEST(DocsTest, ManPagesFormatAndAgreeWithTheHelp) {
  if (testing::RunningUnderWine()) {
    GTEST_SKIP() << "the Linux groff is no program for Windows";
  }
  const std::string groff = Program("groff");
  if (groff.empty()) GTEST_SKIP() << "groff is not installed";
  TempDir dir;
  dir.Write("mirvald-tool.1", ToolManPage());
  dir.Write("mirvald.1", WindowManPage());
  for (const char* page : {"mirvald-tool.1", "mirvald.1"}) {
    // -ww turns on all of groff's warnings and -z drops the formatted page. A warning alone need
    // not change groff's exit code, so standard error must be empty as well.
    Outcome lint = RunIn(dir, {groff, "-man", "-ww", "-z", page});
    EXPECT_EQ(lint.exit_code, 0) << page;
    EXPECT_EQ(lint.err, "") << page;
  }
  // Rendered as plain text on lines long enough for any usage line.
  Outcome text = RunIn(dir, {groff, "-man", "-Tascii", "-P-cbou", "-rLL=250n",
                             "mirvald-tool.1"});
  // The -cbou handed to the terminal driver keeps out colour escapes and overstriking, which would
  // otherwise split the words searched for below.
  ASSERT_EQ(text.exit_code, 0) << text.err;
  for (const ToolCommand* c : AllToolCommands()) {
    // sizeof counts the terminating null, so it is 13 for the 12 letters of the name. The extra
    // one covers the space after it: "mirvald-tool import ..." leaves "import ...".
    const std::string usage = UsageLine(*c).substr(sizeof("mirvald-tool"));
    // A short one shares its line with the summary.
    EXPECT_TRUE(text.out.find("\n       " + usage + "\n") !=
                    std::string::npos ||
                text.out.find("\n       " + usage + " ") != std::string::npos)
        << usage << "\n"
        << text.out;
  }
  for (const ExitCodeInfo& e : ToolExitCodes()) {
    // Code and meaning must stand on one output line, six spaces apart.
    EXPECT_NE(text.out.find(std::to_string(e.code) + "      " +
                            std::string(e.meaning)),
              std::string::npos)
        << e.code;
  }
}

TEST(DocsTest, BashCompletion) {
  if (testing::RunningUnderWine()) {
    GTEST_SKIP() << "the Linux bash is no program for Windows";
  }
  const std::string bash = Program("bash");
  if (bash.empty()) GTEST_SKIP() << "bash is not installed";
  TempDir dir;
  dir.Write("completion", BashCompletion());
  // The names are picked by prefix: "ma" fits both maps.mvmd and main.patch, while "mo" fits only
  // the folder mods.
  dir.Write("maps.mvmd", "");
  dir.Write("mods/x.mvmd", "");
  dir.Write("main.patch", "");
  struct Row {
    std::vector<std::string> words;  // the last is the word being completed
    std::vector<std::string> expected;
  };
  // Several rows check how words are counted. The value of -C or --port is no command or operand,
  // so "serve --port 8 mo" still completes the folder. A "--" ends the options without using up an
  // operand, and a command whose operands are all given offers nothing.
  const Row rows[] = {
      {{"inst"}, {"install"}},
      {{"mark"}, {"mark", "mark-all"}},
      {{""},
       {"run",      "commands",       "install",  "list",      "mark",
        "mark-all", "unmark-all",     "invert",   "remove",    "apply",
        "launch",   "move",           "config",   "saved",     "download",
        "serve",    "make-catalogue", "outdated", "update",    "pack",
        "check",    "import",         "sort",     "changes",   "conflicts",
        "why",      "profile",        "modpack",  "catalogue", "help"}},
      {{"--"}, {"--game-dir", "--help", "--version"}},
      {{"-C", "mo"}, {"mods"}},
      {{"-C", "mods", "li"}, {"list"}},
      {{"--game-dir", "mods", "list", "--"}, {"--json", "--numbers", "--help"}},
      {{"install", "-"}, {"-q", "--quiet", "-h", "--help"}},
      {{"install", "ma"}, {"maps.mvmd", "main.patch"}},
      {{"install", "maps.mvmd", "x"}, {}},
      {{"run", "main.patch", "ma"}, {"maps.mvmd", "main.patch"}},
      {{"mark", "Maps", "o"}, {"on", "off"}},
      {{"mark", "Maps", "--", "o"}, {"on", "off"}},
      {{"move", "Maps", ""}, {"up", "down", "top", "bottom"}},
      {{"serve", "--port", "8"}, {}},
      {{"serve", "--port", "8", "mo"}, {"mods"}},
      {{"help", "ins"}, {"install"}},
      {{"list", "x"}, {}},
      {{"pack", "mo"}, {"mods"}},
      {{"import", "ma"}, {"maps.mvmd", "main.patch"}},
      {{"pack", "mods", "ma"}, {"maps.mvmd", "main.patch"}},
      {{"check", "maps.mvmd", "ma"}, {"maps.mvmd", "main.patch"}},
  };
  for (const Row& row : rows) {
    std::ostringstream script;
    // Without the exit 9 a script that fails to load would still end with the success of the last
    // printf.
    script << "source ./completion || exit 9\nCOMP_WORDS=(mirvald-tool";
    // The quotes keep an empty word as an array element of its own. A word holding a single quote
    // would break the script.
    for (const std::string& w : row.words) script << " '" << w << "'";
    // Element 0 is the program's name, so the last word's index equals the number of words: "-C",
    // "mo" gives 2.
    script << ")\nCOMP_CWORD=" << row.words.size()
           << "\n_mirvald_tool\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    Outcome run = RunIn(dir, {bash, "--norc", "-c", script.str()});
    std::string name;
    for (const std::string& w : row.words) name += w + " ";
    ASSERT_EQ(run.exit_code, 0) << name << run.err;
    EXPECT_EQ(run.err, "") << name;
    std::vector<std::string> got;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      // printf prints one blank line for an empty COMPREPLY; dropping it lets such a row compare
      // equal to {}.
      if (!line.empty()) got.push_back(line);
    }
    std::vector<std::string> expected = row.expected;
    // Order does not matter, but a candidate offered twice still fails the comparison.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << name;
  }
}

}  // namespace
}  // namespace mirvald

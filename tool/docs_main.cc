// mirvald-docs OUT_DIR: writes OUT_DIR/man/mirvald-tool.1,
// OUT_DIR/man/mirvald.1 and OUT_DIR/completion/mirvald-tool.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tool/docs.h"

namespace {

// Writes three generated texts below the folder given as the argument; exits with 1 if one of them
// could not be written and with 2 on a wrong argument count.
bool Write(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the check so that an error in the final flush counts too.
  out.close();
  if (!out) {
    std::cerr << "mirvald-docs: cannot write " << path.string() << '\n';
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: mirvald-docs OUT_DIR\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  bool ok = Write(out / "man/mirvald-tool.1", mirvald::ToolManPage());
  // Write stands left of && so that it runs even after an earlier failure.
  ok = Write(out / "man/mirvald.1", mirvald::WindowManPage()) && ok;
  ok = Write(out / "completion/mirvald-tool", mirvald::BashCompletion()) && ok;
  return ok ? 0 : 1;
}

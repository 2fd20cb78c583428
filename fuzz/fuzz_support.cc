/*
 * Keeps a temporary directory with two entries, the game folder and a sentinel file, so that a
 * stray write can be detected. The constructor lays both out; Reset recreates only the game
 * folder, so the sentinel has to survive from input to input. CheckNothingOutside compares the
 * directory with that layout, and a failed Check aborts the process.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace mirvald::fuzz {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSentinel = "nothing may change this";

}  // namespace

ScratchGame::ScratchGame() {
  std::string pattern =
      (fs::temp_directory_path() / "mirvald-fuzz-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so base_ can be taken from pattern only afterwards.
  Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
  base_ = pattern;
  root_ = (fs::path(base_) / "game").string();
  std::ofstream(fs::path(base_) / "outside.txt", std::ios::binary) << kSentinel;
  Reset();
}

ScratchGame::~ScratchGame() {
  std::error_code ec;
  fs::remove_all(base_, ec);
}

const std::string& ScratchGame::Reset() {
  std::error_code ec;
  fs::remove_all(root_, ec);
  fs::create_directories(root_, ec);
  return root_;
}

void ScratchGame::Write(std::string_view rel, std::string_view bytes) const {
  // rel has to be relative: joining an absolute path would drop root_.
  const fs::path path = fs::path(root_) / fs::path(rel);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::map<std::string, std::string> ScratchGame::Tree(
    std::string_view rel) const {
  std::map<std::string, std::string> tree;
  const fs::path top = fs::path(root_) / fs::path(rel);
  std::error_code ec;
  for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().lexically_relative(top).string();
    // A link to a folder is not entered and goes to the file branch.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      tree[name + "/"] = "";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return tree;
}

void ScratchGame::CheckNothingOutside() const {
  std::error_code ec;
  size_t entries = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(base_, ec)) {
    (void)e;
    ++entries;
  }
  // A missing file reads as empty and so fails the comparison too.
  std::ifstream in(fs::path(base_) / "outside.txt", std::ios::binary);
  const std::string sentinel(std::istreambuf_iterator<char>(in), {});
  Check(entries == 2 && sentinel == kSentinel,
        "something beside the game folder changed");
}

void Check(bool ok, std::string_view message) {
  if (ok) return;
  // The precision bounds the print, as a string_view need not end in a null.
  std::fprintf(stderr, "property failed: %.*s\n",
               static_cast<int>(message.size()), message.data());
  std::abort();
}

}  // namespace mirvald::fuzz

// A fresh folder per test, removed with its content afterwards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/text.h"

namespace mirvald::testing {

// A path as UTF-8 bytes (on POSIX its bytes as they are).
inline std::string Utf8(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// The path a name stands for: on POSIX its bytes as they are; where paths
// are UTF-16 (Windows), the name's Unicode form (UTF-8, other bytes read as
// Windows-1251), as the program names files.
inline std::filesystem::path PathOf(const std::string& name) {
  if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
    return std::filesystem::path(name);
  } else {
    const std::string utf8 = ::mirvald::UnicodeName(name);
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
  }
}

// A path as UTF-8 bytes with '/' between its elements.
inline std::string GenericUtf8(const std::filesystem::path& p) {
  const std::u8string u = p.generic_u8string();
  return std::string(u.begin(), u.end());
}

// Removes the tree at p, as far as it can. An entry that goes away
// meanwhile (another thread deletes in the tree too) is no failure; the
// mingw libstdc++'s std::filesystem::remove_all retries such an entry
// forever.
inline void RemoveTreeQuietly(const std::filesystem::path& p) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(p, ec);
  if (ec) return;
  if (fs::is_directory(status)) {
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(p, ec), end; !ec && it != end;
         it.increment(ec)) {
      entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) RemoveTreeQuietly(entry);
  }
  fs::remove(p, ec);
}

class TempDir {
 public:
  // A new folder under the system's temporary folder, readable by its
  // owner only.
  TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const fs::path candidate =
          base / ("mirvald-" + std::to_string(random() % 1000000000));
      if (fs::create_directory(candidate, ec)) path_ = candidate;
    }
    if (path_.empty()) {
      ADD_FAILURE() << "cannot make a folder in " << base;
      return;
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    RemoveTreeQuietly(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The native path in UTF-8.
  std::string str() const { return Utf8(path_); }

  // Path of a name below the folder, written with '/'.
  std::filesystem::path operator/(const std::string& rel) const {
    return path_ / PathOf(rel);
  }

  // Writes bytes to a file below the folder, creating missing parents.
  void Write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::path p = path_ / PathOf(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // The bytes of a file below the folder; empty when it cannot be read.
  std::string Read(const std::string& rel) const {
    std::ifstream in(path_ / PathOf(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  bool Exists(const std::string& rel) const {
    return std::filesystem::exists(
        std::filesystem::symlink_status(path_ / PathOf(rel)));
  }

 private:
  std::filesystem::path path_;
};

// The bytes of any file; empty when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes bytes into a file, replacing it.
inline void WriteBytes(const std::filesystem::path& p, const std::string& b) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
}

// Names in a folder (links included), sorted; empty when it is missing.
inline std::vector<std::string> Listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(Utf8(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every entry below root, sorted: folders with a trailing '/', files with
// their content ("a/b.txt=bytes"), links with their target ("l->x").
inline std::vector<std::string> Tree(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root);
       it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = GenericUtf8(it->path().lexically_relative(root));
    if (it->is_symlink()) {
      out.push_back(rel + "->" + Utf8(fs::read_symlink(it->path())));
    } else if (it->is_directory()) {
      out.push_back(rel + "/");
    } else {
      out.push_back(rel + "=" + ReadBytes(it->path()));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Polls for a file that a started process writes (through a rename, so it
// appears whole): a detached process gives no event to wait on. Its bytes;
// empty when it does not come within ten seconds. The file has come when it
// opens: on Windows the writer's rename can still hold it for deletion, and
// an open meanwhile fails although the name is there.
inline std::string AwaitFile(const std::filesystem::path& file) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(file, std::ios::binary);
    if (in.is_open()) {
      return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "";
}

// Folder of the shared field files (game configuration files), beside the
// source folder; a clone of the repository alone does not have it.
inline std::filesystem::path CorpusDir() {
  return std::filesystem::path(MIRVALD_SOURCE_DIR) / ".." / "shared" / "corpus";
}

inline bool HasCorpus() {
  std::error_code ec;
  return std::filesystem::is_directory(CorpusDir() / "ltx", ec);
}

// The repository's own small test files (testdata/).
inline std::filesystem::path TestDataDir() {
  return std::filesystem::path(MIRVALD_SOURCE_DIR) / "testdata";
}

}  // namespace mirvald::testing

// First statement of a test that reads the field files: skips it, with the
// reason, where they are missing.
#define MIRVALD_SKIP_WITHOUT_CORPUS()                                      \
  if (::mirvald::testing::HasCorpus()) {                                   \
  } else                                                                   \
    GTEST_SKIP() << "no game files at ../shared/corpus beside the source " \
                    "folder"

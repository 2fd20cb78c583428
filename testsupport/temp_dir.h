// A fresh folder per test, removed with its content afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mirvald::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mirvald-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  // Path of a name below the folder, written with '/'.
  std::filesystem::path operator/(const std::string& rel) const {
    return path_ / rel;
  }

  // Writes bytes to a file below the folder, creating missing parents.
  void Write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::path p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // The bytes of a file below the folder; empty when it cannot be read.
  std::string Read(const std::string& rel) const {
    std::ifstream in(path_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  bool Exists(const std::string& rel) const {
    return std::filesystem::exists(
        std::filesystem::symlink_status(path_ / rel));
  }

 private:
  std::filesystem::path path_;
};

// The bytes of any file; empty when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Folder of the shared field files (game configuration files).
inline std::filesystem::path CorpusDir() {
  return std::filesystem::path(MIRVALD_SOURCE_DIR) / ".." / "shared" / "corpus";
}

}  // namespace mirvald::testing

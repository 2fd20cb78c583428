// A temporary game folder and whole-file helpers for the benchmarks.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/game_folder.h"

namespace mirvald::bench {

// A fresh game folder below the system's temporary folder, removed with its
// content afterwards.
class GameDir {
 public:
  GameDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mirvald-bench-XXXXXX")
            .string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    dir_ = std::make_unique<GameFolder>(path_.string());
  }
  ~GameDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  GameDir(const GameDir&) = delete;
  GameDir& operator=(const GameDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const GameFolder& dir() const { return *dir_; }

 private:
  std::filesystem::path path_;
  std::unique_ptr<GameFolder> dir_;
};

// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes bytes to a file, creating missing parents.
inline void WriteFile(const std::filesystem::path& p,
                      const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace mirvald::bench

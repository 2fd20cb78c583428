#include "platform/game_folder.h"

#include <utility>

namespace mirvald {

GameFolder::GameFolder(std::string root) : root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string GameFolder::DisplayPath(std::string_view name) const {
  std::optional<std::string> native = Resolve(name);
  return native ? *native : std::string(name);
}

}  // namespace mirvald

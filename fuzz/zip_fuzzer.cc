// Archives extracted on every path (one thread, several, decoded ahead, one
// member read): each gives the same files, and nothing outside the work
// folder is written.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "formats/zip.h"
#include "fuzz/fuzz_support.h"
#include "platform/error.h"
#include "platform/fast_paths.h"

namespace {

// The work folder after an extraction; "<error> ..." for a refusal.
std::map<std::string, std::string> Extracted(mirvald::fuzz::ScratchGame& game,
                                             const std::string& archive,
                                             bool fast, bool ahead) {
  using namespace mirvald;
  const std::string work = game.root() + "/temp";
  // A file present beforehand is part of each compared tree, so the paths must also agree on what
  // becomes of it.
  game.Write("temp/keep.txt", "there before");
  EnableFastPaths(fast);
  std::map<std::string, std::string> tree;
  try {
    std::unique_ptr<ExtractionAhead> decoding;
    if (ahead) decoding = ExtractAhead(archive, work);
    ExtractFlat(archive, work, decoding.get());
  } catch (const Error& e) {
    // A refusal is a result like any other: its message is compared, along with whatever files
    // were written before it.
    tree["<error>"] = e.message();
  }
  // Reached after a refusal too, since the catch swallows it; the setting outlives this call and
  // would otherwise stay off after the plain run.
  EnableFastPaths(true);
  for (auto& [name, bytes] : game.Tree("temp")) tree[name] = std::move(bytes);
  return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirvald;
  static fuzz::ScratchGame game;
  game.Reset();
  game.Write("pkg.mvmd", fuzz::Bytes(data, size));
  const std::string archive = game.root() + "/pkg.mvmd";
  const auto plain = Extracted(game, archive, false, false);
  // Each run starts from a reset folder with the same archive, or files left by the run before
  // could hide a difference.
  game.Reset();
  game.Write("pkg.mvmd", fuzz::Bytes(data, size));
  const auto fast = Extracted(game, archive, true, false);
  game.Reset();
  game.Write("pkg.mvmd", fuzz::Bytes(data, size));
  const auto ahead = Extracted(game, archive, true, true);
  fuzz::Check(plain == fast, "one thread and several differ");
  fuzz::Check(plain == ahead, "extracting alone and decoded ahead differ");
  for (const auto& [name, bytes] : plain) {
    // Extracted itself adds keep.txt and the error entry, so neither need be a member of the
    // archive.
    if (name == "keep.txt" || name.starts_with("<")) continue;
    fuzz::Check(ReadMemberByBaseName(archive, name) == bytes,
                "reading one member differs from extracting it");
  }
  game.CheckNothingOutside();
  return 0;
}

// Archives as other programs write them, extracted on every path (one
// thread, several, decoded ahead, one member read): each keeps and drops
// the same members.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "formats/zip.h"
#include "platform/fast_paths.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"
#include "testsupport/zip_shapes.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::ZipBuilder;
using testing::ZipParts;

// Members by position in the archive: their base names and content.
const char* const kNames[] = {"info.txt", "main.patch", "a.ltx", "empty.txt",
                              "b.dds"};
// The same members by full path, in the order of kNames. The rows below reach them by this index,
// so members[2] is gamedata/a.ltx, and both arrays must change together.
const char* const kPaths[] = {"mod/info.txt", "main.patch", "gamedata/a.ltx",
                              "empty.txt", "textures/b.dds"};
// Differs from member to member, so that a swap would show. Index 3 stays empty; the others repeat
// a phrase until they reach 3000 bytes: for a.ltx, a tag of 7 bytes and 231 phrases of 13 give
// 3010.
std::string Content(size_t i) {
  if (i == 3) return "";
  std::string text = std::string("<") + kNames[i] + ">";
  while (text.size() < 3000) text += "line of " + std::string(kNames[i]);
  return text;
}
constexpr size_t kFillers = 130;  // enough members for several workers

// Writes the named members first, so their places in the archive equal their indexes in kNames;
// the fillers follow. main.patch and b.dds are stored, the rest deflated.
std::string BaseArchive(const fs::path& dir) {
  ZipBuilder zip;
  for (size_t i = 0; i < std::size(kNames); ++i) {
    zip.File(kPaths[i], Content(i),
             i == 1 || i == 4 ? ZipBuilder::kStored : ZipBuilder::kDeflated);
  }
  for (size_t i = 0; i < kFillers; ++i) {
    zip.File("fill/f" + std::to_string(i) + ".txt",
             "filler " + std::to_string(i));
  }
  zip.Write(dir / "base.zip");
  return testing::ReadBytes(dir / "base.zip");
}

// What the work folder holds before: earlier files of some names.
const std::map<std::string, std::string> kBefore = {
    {"main.patch", "previous script"},
    {"a.ltx", "previous ltx"},
    {"empty.txt", "previous empty"}};

// "" when the folders match, else the first name that differs.
std::string FirstDifference(const std::map<std::string, std::string>& got,
                            const std::map<std::string, std::string>& want) {
  // Wanted names go first, so a missing or changed file is reported before a surplus one. Only the
  // first 20 bytes of wrong content are quoted.
  for (const auto& [name, content] : want) {
    auto it = got.find(name);
    if (it == got.end()) return "no " + name;
    if (it->second != content) {
      return name + " holds \"" + it->second.substr(0, 20) + "\"";
    }
  }
  for (const auto& [name, content] : got) {
    if (want.count(name) == 0) return "an unexpected " + name;
  }
  return "";
}

// One way of shaping the base archive. make edits the parsed parts and returns the whole file's
// bytes; dropped and renamed are keyed by the names in kNames.
struct Row {
  const char* shape;
  std::function<std::string(ZipParts&)> make;
  std::set<std::string> dropped;                    // base names not extracted
  std::map<std::string, std::string> renamed = {};  // base name -> file name
};

TEST(ZipShapesTest, EveryPathKeepsAndDropsTheSameMembers) {
  TempDir tmp;
  const std::string base = BaseArchive(tmp.path());
  const Row rows[] = {
      {"as written", [](ZipParts& p) { return p.Join(); }, {}},
      {"a self-extracting stub in front",
       [](ZipParts& p) { return p.Join("MZ" + std::string(4094, 'x')); },
       {}},
      {"padding in front",
       [](ZipParts& p) { return p.Join(std::string(512, '\0')); },
       {}},
      {"extra fields padded with filler",
       [](ZipParts& p) {
         // The central record gets one whole field (two bytes of id, two of length, one of data)
         // and then a lone byte, too short for another field's four-byte header. The local one
         // gets three zero bytes, also too short. The lengths are passed because the literals hold
         // NUL bytes.
         for (ZipParts::Member& m : p.members) {
           m.central_extra += std::string("\x55\x54\x01\x00\x00", 5) + "\x7f";
           m.local_extra += std::string("\0\0\0", 3);
         }
         return p.Join();
       },
       {}},
      {"pipe and device members written by zip",
       [](ZipParts& p) {
         // Nothing is dropped in this row: members marked as devices or pipes still come out as
         // files with their content.
         p.members[0].SetUnixMode(020644);  // a character device
         p.members[1].SetUnixMode(010644);  // a pipe
         p.members[4].SetUnixMode(060644);  // a block device
         return p.Join();
       },
       {}},
      {"a local header contradicting the size recorded",
       [](ZipParts& p) {
         // Offset 22 of a local header is the uncompressed size. Only the local copy grows by one,
         // so the two records disagree while the data stays intact.
         testing::PartPut32(p.members[2].local, 22,
                            testing::PartLe32(p.members[2].local, 22) + 1);
         return p.Join();
       },
       {"a.ltx"}},
      {"a local header contradicting the name recorded",
       [](ZipParts& p) {
         p.members[1].local_name = "other.patch";
         return p.Join();
       },
       {"main.patch"}},
      {"a local header contradicting the method recorded",
       [](ZipParts& p) {
         // Offset 8 is the compression method. b.dds is stored, method 0, so 8 (deflated)
         // contradicts its central record.
         testing::PartPut16(p.members[4].local, 8, 8);
         return p.Join();
       },
       {"b.dds"}},
      {"an entry count contradicting the directory",
       [](ZipParts& p) {
         // Offsets 8 and 10 of the end record count the entries on this disk and in total. They
         // now say 2 where the directory lists 135, and all 135 must still be extracted.
         testing::PartPut16(p.end, 8, 2);
         testing::PartPut16(p.end, 10, 2);
         return p.Join();
       },
       {}},
      {"an empty member with a wrong CRC",
       [](ZipParts& p) {
         // The CRC-32 of no bytes is 0, so this value is wrong even though there is no data to
         // decode.
         p.members[3].SetBoth(14, 0x12345678);
         return p.Join();
       },
       {"empty.txt"}},
      {"a member with a wrong CRC in both records",
       [](ZipParts& p) {
         // Both records carry the same flipped bit and agree with each other, so the error shows
         // only against the decoded content.
         p.members[2].SetBoth(14,
                              testing::PartLe32(p.members[2].local, 14) ^ 1);
         return p.Join();
       },
       {"a.ltx"}},
      {"a broken local signature",
       [](ZipParts& p) {
         p.members[1].local[3] = '\x05';
         return p.Join();
       },
       {"main.patch"}},
      {"an Info-ZIP Unicode path field",
       [](ZipParts& p) {
         p.members[0].AddUnicodePath("mod/сведения.txt");
         return p.Join("stub");
       },
       {},
       {{"info.txt", "сведения.txt"}}},
      {"an Info-ZIP Unicode path field holding NUL, not taken",
       [](ZipParts& p) {
         // The length of 11 keeps the bytes after the NUL in the string. The member must then
         // appear under its recorded name, info.txt.
         p.members[0].AddUnicodePath(std::string("mod/a\0b.txt", 11));
         return p.Join();
       },
       {}},
  };
  for (const Row& row : rows) {
    // Parsed anew for each row, so one row's edits do not reach the next.
    ZipParts parts = ZipParts::Parse(base);
    const std::string bytes = row.make(parts);
    const fs::path archive = tmp / "shaped.mvmd";
    testing::WriteBytes(archive, bytes);

    // Starts from the earlier files, so a dropped member must leave its predecessor alone: without
    // a.ltx the folder still holds "previous ltx", while a dropped b.dds leaves no file at all.
    std::map<std::string, std::string> expected = kBefore;
    for (size_t i = 0; i < kFillers; ++i) {
      expected["f" + std::to_string(i) + ".txt"] =
          "filler " + std::to_string(i);
    }
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (row.dropped.count(kNames[i]) != 0) continue;
      auto renamed = row.renamed.find(kNames[i]);
      expected[renamed == row.renamed.end() ? kNames[i] : renamed->second] =
          Content(i);
    }

    struct Path {
      const char* name;
      bool fast;
      bool ahead;
    };
    for (const Path& path : {Path{"one thread", false, false},
                             Path{"several threads", true, false},
                             Path{"decoded ahead", true, true}}) {
      const fs::path work = tmp / "work";
      fs::remove_all(work);
      fs::create_directories(work);
      for (const auto& [name, content] : kBefore) {
        testing::WriteBytes(work / name, content);
      }
      // The switch stays as set after the call, so it is turned back on below, before the next
      // path and the single-member reads.
      EnableFastPaths(path.fast);
      std::unique_ptr<ExtractionAhead> ahead;
      if (path.ahead) {
        ahead = ExtractAhead(archive.string(), work.string());
        // A null result is not a failure: the extraction below then runs with no work ahead, and
        // its outcome is compared all the same.
        if (!ahead) {
          std::printf("%s: no files without names here\n", path.name);
        }
      }
      ExtractFlat(archive.string(), work.string(), ahead.get());
      ahead.reset();
      EnableFastPaths(true);
      std::map<std::string, std::string> got;
      for (const auto& entry : fs::directory_iterator(work)) {
        got[testing::Utf8(entry.path().filename())] =
            testing::ReadBytes(entry.path());
      }
      EXPECT_EQ(FirstDifference(got, expected), "")
          << row.shape << ", " << path.name;
    }
    // Reading one member by its name sees the same.
    for (size_t i = 0; i < std::size(kNames); ++i) {
      auto renamed = row.renamed.find(kNames[i]);
      const std::string name =
          renamed == row.renamed.end() ? kNames[i] : renamed->second;
      // For empty.txt the result must be an optional holding an empty string; nullopt does not
      // compare equal to it.
      std::optional<std::string> read =
          ReadMemberByBaseName(archive.string(), name);
      if (row.dropped.count(kNames[i]) != 0) {
        EXPECT_FALSE(read.has_value()) << row.shape << ": " << name;
      } else {
        EXPECT_TRUE(read == Content(i)) << row.shape << ": " << name;
      }
    }
  }
}

}  // namespace
}  // namespace mirvald

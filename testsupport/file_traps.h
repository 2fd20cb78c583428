// Files that resist: one that cannot be removed, one that cannot be read,
// and a stand-in program that reports the folder it was started in. Each
// made the way this system allows.
#pragma once

#include <filesystem>

namespace mirvald::testing {

// Makes the file impossible to remove and returns true, or returns false
// when this system does not let the test do so. MakeRemovable undoes it.
bool MakeUnremovable(const std::filesystem::path& file);
void MakeRemovable(const std::filesystem::path& file);

// Creates a file at p that exists but cannot be read; false when this
// system does not let the test make one. ReleaseUnreadableFile undoes it.
bool MakeUnreadableFile(const std::filesystem::path& p);
void ReleaseUnreadableFile(const std::filesystem::path& p);

// Writes a program at path (its parent must exist) that, when started,
// writes the folder it runs in and a line break into report, through a
// rename, so that the file appears whole.
void WriteFolderReporter(const std::filesystem::path& path,
                         const std::filesystem::path& report);

// Whether a child process of this one has ended without being waited for.
bool UnwaitedChildLeft();

}  // namespace mirvald::testing

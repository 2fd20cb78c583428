// Deleting big folder trees off the critical path: a tree is renamed to a
// hidden name of our own beside it, so it is gone at once for everything
// that follows, and deleted on a thread of its own.
#pragma once

#include <functional>
#include <string>

namespace mirvald {

// Takes the folder at native away: renamed to a hidden name in its parent
// and deleted in the background. Anything else (a file, a link), and a
// folder that cannot be renamed, is deleted before returning, as
// RemoveTree deletes.
void DiscardTree(const std::string& native);

// Deletes in the background the hidden trees that a run killed before it
// had deleted them left in folder.
void DiscardLeftOvers(const std::string& folder);

// Runs work on a thread of its own, counted with the deletions (so that
// WaitForDiscards waits for it too); where no thread can be started, runs
// it before returning. work must not throw.
void FinishInBackground(std::function<void()> work);

// Waits until every deletion that this process started, and all work given
// to FinishInBackground, has finished.
void WaitForDiscards();

}  // namespace mirvald

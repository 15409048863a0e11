#pragma once

// Inside the file-system layer: the hidden directories in which a move deletes its originals
// (fs::Aside). A run makes one in the originals' directory for each group it settles, holds an
// exclusive flock on it while it exists and removes it once the group is settled. One found
// without its lock was left by a run that was killed, and may hold originals that were never
// deleted.

namespace fs::aside {

// Their names: this and six letters or digits.
inline constexpr char prefix[] = ".~mirufon-old-";

// Puts the entry name of the hidden directory open at aside back into the directory open at
// dir, under its own name and never over another entry: where the name has been taken
// meanwhile, under the first free one of "NAME (2)", "NAME (3)", .... Returns 0 or errno; kept,
// when given (NAME_MAX + 1 bytes), gets the name the entry has now. Where a file system has
// neither rename flags nor hard links, nothing guards the name between a look and the rename.
// System calls only and no memory taken: a signal handler may call it.
int putBack(int aside, int dir, const char *name, char *kept);

} // namespace fs::aside

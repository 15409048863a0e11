#pragma once

// The storage behind the FUSE passthrough as a power cut leaves it. With --power-cut STATE, what
// is written goes to the backing directory at once, so that the mount works as before, but only
// what was made durable counts: a file's data and attributes by an fsync of that file, the names
// in a directory by an fsync of that directory. (A volume sync never reaches a FUSE daemon: the
// kernel passes it only to virtio-fs.) When the mount ends, the power is cut: the backing
// directory is put back to what was durable, and everything else is lost.
//
// STATE is a directory outside the backing one, for the durable copies of the files' data.
// With --names-at-once as well, names are durable as soon as they are made, changed or removed,
// as network file servers commit them, and only the data waits for an fsync.

#define FUSE_USE_VERSION 31

#include <fuse.h>
#include <vector>

namespace powercut {

// Takes "--power-cut STATE" and "--names-at-once" out of the arguments; false when STATE
// cannot be used.
bool takeOption(std::vector<char *> &args);
bool enabled();
// With --names-at-once: every operation on names makes the directories it changed durable.
void wrap(fuse_operations &ops, int base);

// Everything in the backing directory base when the mount starts is durable.
void start(int base);
// The data of the open file fd, and its mode and times, are durable.
void fileSynced(int fd);
// The entries of directory rel (relative to base) are durable, as they are now.
void dirSynced(int base, const char *rel);
// The cut: the backing directory holds what was durable, nothing else.
void cut(int base);

} // namespace powercut

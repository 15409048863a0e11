#pragma once

// Inside the list controls: how the directory and file lists read a directory.

#include <new>

#include "common/fs.h"

namespace ui {

// 0 once a listing and what is built from it are in hand, or the error code it failed with: the
// lists report, they do not throw.
template <class Reading> int read(Reading reading) {
    try {
        reading();
        return 0;
    } catch (const fs::Error &e) {
        return e.code;
    } catch (const std::bad_alloc &) {
        return fs::OutOfMemory;
    }
}

} // namespace ui

#pragma once

// One run over planned rows, file by file: a plain rename, a copy, or a copy whose original is
// deleted afterwards (a move). The windows give it their yields, progress, stop request and
// same-name question, and turn its outcome into their own messages.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "common/fs.h"

namespace run {

enum class Operation { Rename, Move, Copy };

// Names in the source and the destination directory.
struct Row {
    QString from;
    QString to;
};

struct Plan {
    Operation operation = Operation::Rename;
    QString source;      // directory of every row's file
    QString destination; // directory every row goes to
    // The directories as the lists read them, where the rows come from a list: a path that
    // leads elsewhere now ends the run with PathNotFound before any row.
    std::optional<fs::Identity> sourceListed;
    std::optional<fs::Identity> destinationListed;
    std::vector<Row> rows;
    // A file of the same name at the destination is put to the user; otherwise it fails the row.
    bool askOnClash = false;
};

enum class Answer { Abort, Overwrite, OverwriteAll };

struct Hooks {
    // Row i is in hand. longAhead: its copy is expected to take longer than a frame, so the
    // window should show it at once.
    std::function<void(int i, bool longAhead)> progress;
    // Lets the window system handle what is pending (painting, the stop button); true when it
    // had its turn, during which anything may have changed.
    std::function<bool()> yield;
    std::function<bool()> stopRequested;
    // The destination of row i exists; asked only when the plan says so.
    std::function<Answer(int i)> sameName;
    // Between the chunks of a long copy: painting only, no commands.
    std::function<void()> paint;
};

struct Outcome {
    enum Status {
        Done,          // every row done
        Stopped,       // the stop request was seen before a row
        Aborted,       // the same-name question was answered with abort
        Failed,        // an operation failed: code
        Changed,       // an original changed after its copy was made and was kept: file
        SourceChanged, // a source changed while it was copied, and its copy went: file
    };
    Status status = Done;
    int code = 0;
    QString file;
    // The run ended with rows not done; told with Changed, whose group may end it or not.
    bool rowsLeft = false;
};

// Rows are done in order; a row is either done or untouched when the run ends before it, and
// no original is deleted before its copy is on disk or when it is no longer what was copied.
Outcome perform(const Plan &plan, const Hooks &hooks);

} // namespace run

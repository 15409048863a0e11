#include "common/run.h"

#include <QElapsedTimer>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "common/fs.h"

namespace run {

namespace {

// A copy of this size, or one after a copy that took longer than a frame, is shown at once.
constexpr qint64 LongCopyBytes = 8 << 20;
constexpr qint64 FrameMs = 16;

Outcome failed(int code) {
    return {Outcome::Failed, code, {}};
}

// Originals of moved files whose copies are not yet known to be on disk. Made durable for a
// group: the copies take their names once their data is on disk (fs::Copies), and a sync puts
// their names there too; then the originals go, each only if it is still the file that was
// copied.
class PendingOriginals {
public:
    // paint: called while an original is compared with its copy.
    PendingOriginals(const fs::Directory &source, const fs::Directory &destination,
                     fs::Copies &copies, const std::function<void()> &paint)
        : m_source(source), m_destination(destination), m_copies(copies), m_paint(paint) {}

    bool full() const { return m_originals.size() >= Group; }
    void add(const QString &name, const QString &copy, const fs::Stamp &stamp) {
        m_originals.push_back({name, copy, stamp});
    }

    // Every original of the group is settled, whatever happens to the others; the first
    // problem is the outcome. On any doubt about the copies every original stays.
    std::optional<Outcome> settle() {
        if (m_originals.empty())
            return std::nullopt;
        std::vector<Original> originals = std::exchange(m_originals, {});
        try {
            m_copies.name();
            m_copies.sync();
        } catch (const fs::Error &e) {
            return failed(e.code);
        }
        // A destination no longer at its path (a stick pulled and its mount folder gone) may
        // not be where the copies were written.
        if (!m_destination.isStillAtPath())
            return failed(fs::PathNotFound);
        std::optional<Outcome> first;
        auto note = [&first](Outcome problem) {
            if (!first)
                first = std::move(problem);
        };
        try {
            fs::Aside aside(m_source);
            for (const Original &original : originals) {
                try {
                    if (!aside.take(original.name, original.stamp)) {
                        note({Outcome::Changed, 0, original.name});
                        continue;
                    }
                    const QString kept = aside.removeTaken(&m_destination, original.copy, m_paint);
                    if (!kept.isEmpty())
                        note({Outcome::Changed, 0, kept});
                } catch (const fs::Error &e) {
                    note(failed(e.code));
                }
            }
        } catch (const fs::Error &e) {
            return failed(e.code); // no place to delete them in: every original stays
        }
        return first;
    }

private:
    static constexpr size_t Group = 256;
    struct Original {
        QString name;
        QString copy; // in the destination
        fs::Stamp stamp;
    };
    const fs::Directory &m_source;
    const fs::Directory &m_destination;
    fs::Copies &m_copies;
    const std::function<void()> &m_paint;
    std::vector<Original> m_originals;
};

class Runner {
public:
    Runner(const Plan &plan, const Hooks &hooks, const fs::Directory &source,
           const fs::Directory &destination)
        : m_plan(plan), m_hooks(hooks), m_source(source), m_destination(destination),
          m_sameDirectory(source.isSameAs(destination)), m_copies(destination),
          m_pending(source, destination, m_copies, hooks.paint),
          m_noDirectory(plan.operation == Operation::Rename && source.holdsNoDirectory()) {}

    Outcome perform() {
        const int last = int(m_plan.rows.size()) - 1;
        for (int i = 0; i <= last; ++i) {
            if (i < last)
                fetchNames(m_plan.rows[size_t(i) + 1]);
            try {
                if (std::optional<Outcome> end = row(i)) {
                    if (end->status == Outcome::Failed || end->status == Outcome::SourceChanged) {
                        settle(); // completed rows keep their copies and their deletion
                        return *end;
                    }
                    // A stop or an abort leaves row i undone; a group settled after its copy,
                    // the rows after it.
                    Outcome outcome = settle().value_or(*end);
                    outcome.rowsLeft = end->status != Outcome::Changed || i < last;
                    return outcome;
                }
            } catch (const fs::Error &e) {
                settle();
                return failed(e.code);
            }
        }
        if (std::optional<Outcome> problem = settle())
            return *problem;
        if (!m_destination.isStillAtPath())
            return failed(fs::PathNotFound);
        return Outcome{};
    }

private:
    // A row's names were made long before the run reaches it and have left the cache by then:
    // fetching them while the row before is worked on spares a wait on memory per file.
    static void fetchNames(const Row &row) {
        __builtin_prefetch(row.from.constData());
        __builtin_prefetch(row.to.constData());
    }

    // Every end of the run: the copies made take their names and go on disk, and the originals
    // of the moved ones go.
    std::optional<Outcome> settle() {
        if (std::optional<Outcome> problem = m_pending.settle())
            return problem;
        try {
            m_copies.name();
            m_copies.sync();
        } catch (const fs::Error &e) {
            return failed(e.code);
        }
        return std::nullopt;
    }

    // The rows go where the user's path leads: a destination renamed or removed during the run
    // ends it, as a missing path. Looked at once a frame, as a look per file would cost a walk
    // of the whole path each time, and once more at the end, so such a run never counts as
    // done; the files of its last frame are in the renamed directory, whole.
    bool destinationMoved() {
        if (m_sinceDestinationLook.isValid() && m_sinceDestinationLook.elapsed() < FrameMs)
            return false;
        m_sinceDestinationLook.start();
        return !m_destination.isStillAtPath();
    }

    // The windows' turn; true when they had it. A rename run then looks again at whether its
    // source holds any directory: one that took a listed name meanwhile is not renamed.
    bool yield() {
        if (!m_hooks.yield())
            return false;
        if (m_plan.operation == Operation::Rename)
            m_noDirectory = m_source.holdsNoDirectory();
        return true;
    }

    // Whether the file at name in the destination is one of the copies this run made.
    bool wroteAt(const QString &name) {
        try {
            const fs::Stamp there = fs::stampOf(m_destination, name);
            if (m_written.count({there.dev, there.ino}))
                return true;
        } catch (const fs::Error &) {
            return false;
        }
        const auto made = m_writtenNames.find(name.toCaseFolded());
        return made != m_writtenNames.end() && fs::sameFile(m_destination, made->second, name);
    }

    std::optional<Outcome> row(int i) {
        return m_plan.operation == Operation::Rename ? renameRow(i) : copyRow(i);
    }

    // The same-name question for row i where the plan asks it: the run's end, or whether the
    // file at the destination is to be replaced.
    std::optional<Outcome> clash(int i, bool &overwrite) {
        const Row &row = m_plan.rows[size_t(i)];
        if (!m_plan.askOnClash || !fs::isNotDir(m_destination, row.to))
            return std::nullopt;
        // A copy this run has made, under another letter case of the name where the volume
        // ignores case, is never replaced: its original may be gone already.
        if (wroteAt(row.to))
            return failed(fs::FileAlreadyExists);
        if (!m_overwriteAll) {
            switch (m_hooks.sameName(i)) {
            case Answer::Abort:
                return Outcome{Outcome::Aborted, 0, {}};
            case Answer::OverwriteAll:
                m_overwriteAll = true;
                break;
            case Answer::Overwrite:
                break;
            }
        }
        overwrite = true;
        // The answer may have taken long: the destination is looked at anew.
        m_sinceDestinationLook.invalidate();
        return std::nullopt;
    }

    // Row i is shown and the window system has its turn; a stop request ends the run before it.
    // hadTurn: whether the windows had it.
    bool stoppedBefore(int i, bool longAhead, bool *hadTurn = nullptr) {
        m_hooks.progress(i, longAhead);
        if (m_hooks.stopRequested())
            return true;
        const bool turn = yield();
        if (hadTurn)
            *hadTurn = turn;
        return false;
    }

    // A file renamed, in its directory or into another one of its volume.
    std::optional<Outcome> renameRow(int i) {
        const Row &row = m_plan.rows[size_t(i)];
        bool overwrite = false; // a rename never replaces: the clash fails the row below
        if (std::optional<Outcome> end = clash(i, overwrite))
            return end;
        bool hadTurn = false;
        if (stoppedBefore(i, false, &hadTurn))
            return Outcome{Outcome::Stopped, 0, {}};
        if (m_sameDirectory && row.from == row.to)
            return std::nullopt;
        // The windows have a turn at least once a millisecond while rows go on, so a frame
        // never passes without one: the destination needs no look between them.
        if (hadTurn && destinationMoved())
            return failed(fs::PathNotFound);
        // Only files are renamed: a directory that took a listed file's name, also during the
        // run, stays. Where the source holds none, the names are the files as listed.
        fs::renameFileNoReplace(m_source, row.from, m_destination, row.to, !m_noDirectory);
        return std::nullopt;
    }

    // A file copied, and for a move its original deleted once the copy is on disk.
    std::optional<Outcome> copyRow(int i) {
        const Row &row = m_plan.rows[size_t(i)];

        // What the source is now; a failure to look belongs to the operation below. A move
        // takes a link as itself, a copy the file it leads to.
        const bool moves = m_plan.operation == Operation::Move;
        fs::Stamp source;
        bool link = false;
        int sourceCode = 0;
        try {
            if (moves)
                link = fs::linkStampOf(m_source, row.from, source);
            else
                source = fs::stampOf(m_source, row.from);
        } catch (const fs::Error &e) {
            sourceCode = e.code;
        }

        // A copy of this run that waits for the same name takes it first: what is under the
        // name is then looked at as for any other file there.
        if (m_copies.waitsFor(row.to))
            m_copies.name();
        bool overwrite = false;
        if (std::optional<Outcome> end = clash(i, overwrite))
            return end;
        if (stoppedBefore(i, m_lastCopyWasLong || source.size >= LongCopyBytes))
            return Outcome{Outcome::Stopped, 0, {}};

        if (sourceCode != 0)
            return failed(sourceCode);
        if (source.isDir)
            return failed(fs::FileNotFound);
        if (moves) {
            // A name listed twice is gone after its first move; another name of the same file
            // is a file of its own.
            if (m_moved.count(row.from))
                return failed(fs::FileNotFound);
            // An original that could not be deleted ends the run before its copy is made: as
            // it was looked at above, and as its directory is now.
            if (int code = fs::removableAs(source))
                return failed(code);
            if (int code = fs::removableIn(m_source))
                return failed(code);
        }
        if (destinationMoved())
            return failed(fs::PathNotFound);
        const fs::Existing existing = overwrite ? fs::Existing::Replace : fs::Existing::Fail;
        if (link && !overwrite && m_source.identity().dev == m_destination.identity().dev) {
            // Within the volume a link is renamed; across mounts of it, made again below.
            try {
                fs::renameNoReplace(m_source, row.from, m_destination, row.to);
                m_moved.insert(row.from);
                yield();
                return std::nullopt;
            } catch (const fs::Error &e) {
                if (e.code != fs::RenameAcrossDrives)
                    throw;
            }
        }
        QElapsedTimer took;
        took.start();
        fs::Stamp copied;
        fs::Identity made;
        try {
            copied = link ? m_copies.copyLink(m_source, row.from, row.to, existing)
                          : m_copies.copyFile(m_source, row.from, row.to, existing,
                                              m_plan.askOnClash ? &made : nullptr, m_hooks.paint);
        } catch (const fs::SourceChanged &) {
            return Outcome{Outcome::SourceChanged, 0, row.from};
        }
        m_lastCopyWasLong = took.elapsed() > FrameMs;
        if (!link && m_plan.askOnClash) {
            m_written.insert({made.dev, made.ino});
            m_writtenNames.emplace(row.to.toCaseFolded(), row.to);
        }
        if (moves) {
            m_moved.insert(row.from);
            m_pending.add(row.from, row.to, copied);
            if (m_pending.full() || m_copies.full()) {
                if (std::optional<Outcome> problem = m_pending.settle())
                    return problem;
            }
        } else if (m_copies.full()) {
            m_copies.nameAfterSync();
        }
        yield();
        return std::nullopt;
    }

    const Plan &m_plan;
    const Hooks &m_hooks;
    const fs::Directory &m_source;
    const fs::Directory &m_destination;
    const bool m_sameDirectory;
    fs::Copies m_copies;
    PendingOriginals m_pending;
    bool m_overwriteAll = false;
    bool m_lastCopyWasLong = false;
    std::set<QString> m_moved; // names of the moved originals
    // The copies this run made, where it asks before replacing a file: their identities, and
    // their names by their folded names.
    std::set<std::pair<quint64, quint64>> m_written;
    std::map<QString, QString> m_writtenNames;
    QElapsedTimer m_sinceDestinationLook;
    bool m_noDirectory; // the source held no directory when last looked at
};

fs::Directory open(const QString &path, const std::optional<fs::Identity> &listed) {
    return listed ? fs::Directory(path, *listed) : fs::Directory(path);
}

} // namespace

Outcome perform(const Plan &plan, const Hooks &hooks) {
    try {
        const fs::Directory source = open(plan.source, plan.sourceListed);
        const fs::Directory destination = open(plan.destination, plan.destinationListed);
        return Runner(plan, hooks, source, destination).perform();
    } catch (const fs::Error &e) {
        return failed(e.code);
    }
}

} // namespace run

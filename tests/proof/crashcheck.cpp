// Files for a run that is killed part-way, and the check of what the kill left.
//
//   crashcheck make DIR NAMES MIN MAX SEED    each listed file, MIN..MAX random bytes
//   crashcheck snap OUT DIR...                 the SHA-256 of every entry of the directories
//   crashcheck check SNAP PAIRS MODE SRC DST   MODE: rename, move or copy; PAIRS: "from\tto"
//
// check prints one line of figures and lists each problem on stderr; it exits 1 when a file's
// content is lost, a real name holds bytes it was never to hold, an entry that should not be
// there is left (a temporary above all), or more than one group of originals is in both places.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

constexpr int Group = 256; // originals the run may still hold while their copies are there

QTextStream out(stdout);
QTextStream err(stderr);

QStringList readLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        err << "crashcheck: cannot read " << path << Qt::endl;
        std::exit(2);
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The content's hash, "dir" for a directory, "" when the path is not there.
QString hashOf(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    if (info.isDir())
        return QStringLiteral("dir");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QStringList entries(const QString &dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

int make(const QStringList &args) {
    if (args.size() != 5)
        return 2;
    const QString dir = args[0];
    const qint64 min = args[2].toLongLong(), max = args[3].toLongLong();
    std::mt19937_64 random(args[4].toULongLong());
    std::uniform_int_distribution<qint64> size(min, max);
    QByteArray bytes;
    for (const QString &name : readLines(args[1])) {
        bytes.resize(size(random));
        for (qint64 i = 0; i < bytes.size(); i += 8) {
            const quint64 word = random();
            std::memcpy(bytes.data() + i, &word, size_t(std::min<qint64>(8, bytes.size() - i)));
        }
        QFile file(dir + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            file.write(bytes) != bytes.size()) {
            err << "crashcheck: cannot write " << file.fileName() << Qt::endl;
            return 1;
        }
    }
    return 0;
}

int snap(const QStringList &args) {
    if (args.size() < 2)
        return 2;
    QFile file(args[0]);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream snap(&file);
    for (qsizetype d = 1; d < args.size(); ++d) {
        const QString dir = QDir(args[d]).absolutePath();
        for (const QString &name : entries(dir)) {
            const QString path = dir + QLatin1Char('/') + name;
            snap << path << '\t' << hashOf(path) << '\n';
        }
    }
    return 0;
}

struct Figures {
    int total = 0;
    int arrived = 0; // destination holds the new content
    int sourcesGone = 0;
    int lost = 0;    // an original content is nowhere
    int foreign = 0; // a real name holds bytes it was never to hold
    int both = 0;    // moved: the copy is there and so is the original
    int window = 0;  // an overwritten name is absent, its source intact
    int aside = 0;   // moved: the original is in the killed run's hidden directory
    int temporaries = 0;
    int unexpected = 0;
};

int check(const QStringList &args) {
    if (args.size() != 5)
        return 2;
    QHash<QString, QString> before;
    for (const QString &line : readLines(args[0])) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        before.insert(line.left(tab), line.mid(tab + 1));
    }
    const QString mode = args[2];
    if (mode != QLatin1String("rename") && mode != QLatin1String("move") &&
        mode != QLatin1String("copy"))
        return 2;
    const bool copy = mode == QLatin1String("copy");
    const QString src = QDir(args[3]).absolutePath(), dst = QDir(args[4]).absolutePath();

    Figures f;
    int shown = 0;
    auto problem = [&](int &count, const QString &text) {
        ++count;
        if (++shown <= 20)
            err << "  " << text << Qt::endl;
    };
    QSet<QString> accounted; // paths the pairs speak for
    // A run killed while it deleted originals leaves those it had taken aside in a hidden
    // directory of its own, from where the next listing puts them back: they count as there.
    QStringList asides;
    for (const QString &name : entries(src)) {
        if (name.startsWith(QLatin1String(".~mirufon-old-"))) {
            asides << src + QLatin1Char('/') + name;
            accounted << asides.last();
        }
    }
    auto sourceNow = [&](const QString &s, const QString &name) {
        QString now = hashOf(s);
        for (const QString &aside : asides) {
            if (now.isEmpty()) {
                now = hashOf(aside + QLatin1Char('/') + name);
                if (!now.isEmpty())
                    ++f.aside;
            }
        }
        return now;
    };
    for (const QString &line : readLines(args[1])) {
        const QStringList pair = line.split(QLatin1Char('\t'));
        const QString s = src + QLatin1Char('/') + pair.value(0);
        const QString d = dst + QLatin1Char('/') + pair.value(1);
        accounted << s << d;
        ++f.total;
        const QString content = before.value(s);
        const QString old = before.value(d); // what an overwrite replaces
        if (content.isEmpty()) {
            err << "crashcheck: " << s << " was not there before the run" << Qt::endl;
            return 2;
        }
        const QString nowS = sourceNow(s, pair.value(0)), nowD = s == d ? nowS : hashOf(d);
        if (!nowS.isEmpty() && nowS != content)
            problem(f.foreign, s + QStringLiteral(": the source holds other bytes"));
        if (!nowD.isEmpty() && nowD != content && nowD != old)
            problem(f.foreign, d + QStringLiteral(": holds neither its old content nor the new"));
        const bool sourceThere = nowS == content;
        const bool arrived = nowD == content;
        f.arrived += arrived;
        f.sourcesGone += nowS.isEmpty();
        if (copy && nowS.isEmpty())
            problem(f.lost, s + QStringLiteral(": a copy's source is gone"));
        else if (!copy && !sourceThere && !arrived)
            problem(f.lost, s + QStringLiteral(": its content is nowhere"));
        if (!copy && sourceThere && arrived && s != d)
            ++f.both;
        if (nowD.isEmpty() && !old.isEmpty()) {
            if (sourceThere)
                ++f.window;
            else
                problem(f.lost, d + QStringLiteral(": overwritten name gone with its source"));
        }
    }
    if (!copy && f.both > Group)
        problem(f.unexpected,
                QStringLiteral("%1 originals are in both places, more than a group").arg(f.both));

    // Everything else is as it was, and nothing new is there.
    for (const QString &dir : QSet<QString>{src, dst}) {
        for (const QString &name : entries(dir)) {
            const QString path = dir + QLatin1Char('/') + name;
            if (accounted.contains(path))
                continue;
            if (name.startsWith(QLatin1String(".~mirufon-")))
                problem(f.temporaries, path + QStringLiteral(": a temporary is left"));
            else if (!before.contains(path))
                problem(f.unexpected, path + QStringLiteral(": was not there and is no new name"));
            else if (hashOf(path) != before.value(path))
                problem(f.foreign, path + QStringLiteral(": not in the run, yet changed"));
        }
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!accounted.contains(it.key()) && hashOf(it.key()).isEmpty())
            problem(f.lost, it.key() + QStringLiteral(": not in the run, yet gone"));
    }
    if (shown > 20)
        err << "  ... " << shown - 20 << " more" << Qt::endl;

    out << "total=" << f.total << " arrived=" << f.arrived << " sources_gone=" << f.sourcesGone
        << " lost=" << f.lost << " foreign=" << f.foreign << " both=" << f.both
        << " window=" << f.window << " aside=" << f.aside << " temporaries=" << f.temporaries
        << " unexpected=" << f.unexpected << Qt::endl;
    return f.lost + f.foreign + f.temporaries + f.unexpected > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QByteArray what = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    int rc = 2;
    if (what == "make")
        rc = make(args);
    else if (what == "snap")
        rc = snap(args);
    else if (what == "check")
        rc = check(args);
    if (rc == 2)
        err << "usage: crashcheck make DIR NAMES MIN MAX SEED | snap OUT DIR... | "
               "check SNAP PAIRS rename|move|copy SRC DST"
            << Qt::endl;
    return rc;
}

// Starting a program on a document: the program text split, the program found and started
// detached, without a shell.

#include "launch/launch.h"

#include "common/fs.h"

#include <QDir>
#include <QList>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace launch {
namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

} // namespace

QStringList splitProgramText(const QString &text) {
    QStringList args;
    QString arg;
    bool inArg = false;
    bool quoted = false;
    const auto finish = [&] {
        if (inArg && (quoted || !arg.isEmpty()))
            args += arg;
        arg.clear();
        inArg = quoted = false;
    };
    const auto percent = [&](qsizetype &i) {
        if (i + 1 == text.size()) {
            arg += u'%';
            return;
        }
        const QChar code = text[++i];
        if (code == u'%') {
            arg += u'%';
        } else if (!QStringView(u"fFuUickdDnNvm").contains(code)) {
            arg += u'%';
            arg += code;
        }
    };
    const auto closeQuote = [&](qsizetype &i, QChar quote) {
        for (++i;; ++i) {
            if (i == text.size())
                throw fs::Error(fs::InvalidArgument);
            const QChar c = text[i];
            if (c == quote)
                return;
            if (quote == u'"' && c == u'\\' && i + 1 < text.size() &&
                QStringView(u"\"`$\\").contains(text[i + 1]))
                arg += text[++i];
            else if (c == u'%')
                percent(i);
            else
                arg += c;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isBlank(c)) {
            finish();
            continue;
        }
        inArg = true;
        if (c == u'"' || c == u'\'') {
            quoted = true;
            closeQuote(i, c);
        } else if (c == u'\\' && i + 1 < text.size()) {
            arg += text[++i];
        } else if (c == u'%') {
            percent(i);
        } else {
            arg += c;
        }
    }
    finish();
    return args;
}

namespace {

// A text goes to the system as the bytes of the name it came from; U+0000 would end it early.
bool reachesSystemUnchanged(const QString &text) {
    return !text.contains(QChar(0));
}

// Starts program with args in its own session, not as a child left to reap, in dir (empty: the
// current one). The texts go to the system as bytes (fs::encodeName), so that a document whose
// name is not UTF-8 (Shift-JIS from an old disk) arrives as it is on disk; QProcess would hand
// it over as UTF-8. Returns 0 or the errno of the start, once the program runs or has failed.
int spawnDetached(const QString &program, const QStringList &args, const QString &dir) {
    QList<QByteArray> bytes{fs::encodeName(program)};
    for (const QString &arg : args)
        bytes += fs::encodeName(arg);
    std::vector<char *> argv;
    for (QByteArray &arg : bytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const QByteArray directory = fs::encodeName(dir);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return err;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::close(report[0]);
        ::setsid();
        const pid_t started = ::fork();
        int err = 0;
        if (started == 0) {
            if (!directory.isEmpty() && ::chdir(directory.constData()) != 0)
                err = errno;
            else
                ::execve(argv[0], argv.data(), environ);
            err = err ? err : errno;
        } else if (started < 0) {
            err = errno;
        }
        if (err != 0 && ::write(report[1], &err, sizeof err) < 0)
            ::_exit(127);
        ::_exit(err ? 127 : 0);
    }
    ::close(report[1]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t got;
    while ((got = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    return got == ssize_t(sizeof err) ? err : 0;
}

QString resolveProgram(const QString &program, const QString &workingDirectory) {
    if (program.contains(u'/')) {
        const QString base = workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory;
        const QString path = QDir::cleanPath(QDir(base).absoluteFilePath(program));
        const QByteArray bytes = fs::encodeName(path);
        struct stat st;
        if (::stat(bytes.constData(), &st) != 0)
            throw fs::Error(errno == ENOENT || errno == ENOTDIR ? fs::FileNotFound
                            : errno == EACCES                   ? fs::PermissionDenied
                                                                : fs::PathFileAccess);
        if (S_ISDIR(st.st_mode) || ::access(bytes.constData(), X_OK) != 0)
            throw fs::Error(fs::PermissionDenied);
        return path;
    }
    if (QString found = QStandardPaths::findExecutable(program); !found.isEmpty())
        return found;
    // Present in PATH but not executable reads as the shell would report it.
    for (const QString &dir : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts)) {
        struct stat st;
        if (::stat(fs::encodeName(dir + u'/' + program).constData(), &st) == 0 &&
            !S_ISDIR(st.st_mode))
            throw fs::Error(fs::PermissionDenied);
    }
    throw fs::Error(fs::FileNotFound);
}

} // namespace

void startProgram(const QString &programText, const QString &document,
                  const QString &workingDirectory) {
    QStringList args = splitProgramText(programText);
    if (args.isEmpty() || args.front().isEmpty())
        throw fs::Error(fs::InvalidArgument);
    args += document;
    for (const QString &text : std::as_const(args) + QStringList{workingDirectory})
        if (!reachesSystemUnchanged(text))
            throw fs::Error(fs::InvalidArgument);
    const QString program = resolveProgram(args.takeFirst(), workingDirectory);
    if (spawnDetached(program, args, workingDirectory) != 0)
        throw fs::Error(fs::PathFileAccess);
}

Opened openDocument(const QString &dir, const QString &name, const QString &key) {
    const QString program = associatedProgram(key);
    if (program.isNull())
        return {Opened::NoAssociation, 0};
    try {
        startProgram(program, fs::joinPath(dir, name));
    } catch (const fs::Error &e) {
        return {Opened::Failed, e.code};
    }
    return {};
}

} // namespace launch

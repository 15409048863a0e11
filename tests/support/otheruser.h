#pragma once

// A second user of the system, added for one test and removed after it: what someone else can
// do in a folder that both may write to. Adding a user needs root.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <pwd.h>
#include <unistd.h>

class OtherUser {
public:
    OtherUser() : name_(QStringLiteral("mirufon%1").arg(::getpid())) {
        if (::geteuid() != 0) {
            why_ = "adding a second user needs root";
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
            why_ = "setpriv is needed to act as the second user";
            return;
        }
        // Tests running at the same time may hold the lock of the user database a while.
        for (int attempt = 0; attempt < 30 && !added_; ++attempt) {
            if (attempt > 0)
                QThread::msleep(200);
            const int code = tool("useradd", {"--no-create-home", "--shell", "/usr/sbin/nologin"});
            added_ = code == 0 || code == 9; // 9: left behind by a test of this pid that died
        }
        const passwd *entry = added_ ? ::getpwnam(name_.toUtf8().constData()) : nullptr;
        if (!entry) {
            why_ = "useradd could not add a second user";
            return;
        }
        uid_ = entry->pw_uid;
        gid_ = entry->pw_gid;
    }
    ~OtherUser() {
        for (int attempt = 0; attempt < 30 && added_; ++attempt) {
            if (attempt > 0)
                QThread::msleep(200);
            const int code = tool("userdel", {});
            added_ = code != 0 && code != 6; // 6: no such user
        }
    }
    OtherUser(const OtherUser &) = delete;
    OtherUser &operator=(const OtherUser &) = delete;

    bool ok() const { return why_.isEmpty(); }
    const char *why() const { return why_.constData(); }

    // Runs a shell script as this user, in dir, with args as $1...; true when it succeeded.
    bool run(const QString &dir, const QString &script, const QStringList &args = {}) const {
        QProcess shell;
        shell.setWorkingDirectory(dir);
        shell.start(QStringLiteral("setpriv"),
                    QStringList{"--reuid", QString::number(uid_), "--regid", QString::number(gid_),
                                "--clear-groups", "sh", "-ec", script, "sh"} +
                        args);
        return shell.waitForFinished() && shell.exitStatus() == QProcess::NormalExit &&
               shell.exitCode() == 0;
    }

private:
    int tool(const char *program, QStringList args) const {
        QProcess process;
        process.start(QString::fromLatin1(program), args << name_);
        if (!process.waitForFinished() || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }

    QString name_;
    QByteArray why_;
    bool added_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

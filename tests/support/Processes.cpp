/*
 * Implements the process helpers on Linux's /proc: run blocks until its child ends, statusKiB
 * parses one labelled line of a status file, and openDescriptors counts the entries of this
 * process's fd directory.
 */
#include "support/Processes.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace zktest {

bool run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    // False on a timeout, a crash or a nonzero exit code, and also when the program never started.
    return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

qint64 statusKiB(const char *field, qint64 pid)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status")
                          : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon stops a field name from matching a longer one; "VmRSS:   1234 kB" yields 1234.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::Dirs)
                   .size());
}

} // namespace zktest

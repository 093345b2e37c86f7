#include "platform/core/SystemLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace platform {

namespace {
QMutex logMutex;
SystemLogCapture *currentCapture = nullptr;
bool linesWritten = true;

QString processName()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationName();
    // Before the application object exists, the executable's own name.
    return QFileInfo(QStringLiteral("/proc/self/exe"))
        .symLinkTarget()
        .section(QLatin1Char('/'), -1);
}

// "yyyy-MM-dd HH:mm:ss.zzz" in local time, appended to line. The text up to the seconds is made
// once per second: a burst of discovery (200 servers: some 20,000 lines) spent most of its log
// time in Qt's date formatting and in the time zone lookup it repeats on every call.
void appendTimestamp(QByteArray &line)
{
    static time_t cachedSecond = -1;
    static char cachedText[32] = {};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != cachedSecond) {
        tm local{};
        localtime_r(&now.tv_sec, &local);
        std::strftime(cachedText, sizeof cachedText, "%Y-%m-%d %H:%M:%S", &local);
        cachedSecond = now.tv_sec;
    }
    const long ms = now.tv_nsec / 1000000;
    const char fraction[] = {'.', char('0' + ms / 100), char('0' + ms / 10 % 10),
                             char('0' + ms % 10)};
    line.append(cachedText).append(fraction, sizeof fraction);
}

// "<process>[<pid>] ", made again only when the name or the process changes.
const QByteArray &processPrefix()
{
    static QString cachedName;
    static pid_t cachedPid = -1;
    static QByteArray cachedPrefix;
    const QString name = processName();
    const pid_t pid = ::getpid();
    if (pid != cachedPid || name != cachedName || cachedPrefix.isEmpty()) {
        cachedPrefix = name.toUtf8() + '[' + QByteArray::number(pid) + "] ";
        cachedName = name;
        cachedPid = pid;
    }
    return cachedPrefix;
}

} // namespace

void systemLog(const QString &message)
{
    QMutexLocker lock(&logMutex);
    if (linesWritten) {
        // One allocation per line. A line feed can only come from U+000A in UTF-8, so replacing
        // the byte is replacing the character.
        QByteArray text = message.toUtf8();
        text.replace('\n', ' ');
        const QByteArray &prefix = processPrefix();
        QByteArray line;
        line.reserve(24 + 1 + prefix.size() + text.size() + 1);
        appendTimestamp(line);
        line.append(' ').append(prefix).append(text).append('\n');
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
    if (currentCapture)
        currentCapture->m_lines.append(message);
}

void setSystemLogWritten(bool written)
{
    QMutexLocker lock(&logMutex);
    linesWritten = written;
}

SystemLogCapture::SystemLogCapture()
{
    QMutexLocker lock(&logMutex);
    m_previous = currentCapture;
    currentCapture = this;
}

SystemLogCapture::~SystemLogCapture()
{
    QMutexLocker lock(&logMutex);
    currentCapture = m_previous;
}

} // namespace platform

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
} // namespace

// "yyyy-MM-dd HH:mm:ss.zzz" in local time. The text up to the seconds is made once per second:
// a burst of discovery (200 servers: some 20,000 lines) spent most of its log time in Qt's date
// formatting and in the time zone lookup it repeats on every call.
QByteArray timestamp()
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
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%s.%03ld", cachedText, now.tv_nsec / 1000000);
    return QByteArray(text, n);
}

void systemLog(const QString &message)
{
    QString oneLine = message;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray process = processName().toUtf8() + '[' + QByteArray::number(::getpid()) + "] ";
    QMutexLocker lock(&logMutex);
    if (linesWritten) {
        const QByteArray line = timestamp() + ' ' + process + oneLine.toUtf8() + '\n';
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

#include "platform/core/SystemLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMutex>

#include <cstdio>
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

void systemLog(const QString &message)
{
    QString oneLine = message;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray line =
        QStringLiteral("%1 %2[%3] %4\n")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                 processName(), QString::number(::getpid()), oneLine)
            .toUtf8();
    QMutexLocker lock(&logMutex);
    if (linesWritten) {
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

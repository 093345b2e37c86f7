#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The system log line. One call writes one line on stderr:
//   "2026-12-12 13:45:01.123 zelkoran-remote[4242] <message>"
// The message is written as given, except that every line feed in it becomes a space, so that
// one call is always one line. (SystemLogCapture records the message unchanged.)
// Main thread or any thread; lines are never interleaved.
void systemLog(const QString &message);

// Whether systemLog() writes its lines on stderr (it does unless told otherwise). A command-line
// program turns it off so that its own messages are all its stderr carries; captures
// (SystemLogCapture) record either way.
void setSystemLogWritten(bool written);

// Test hook: while an instance lives, every message passed to systemLog() is also recorded
// (the message part only, without timestamp or process). Instances nest; the innermost records.
class SystemLogCapture
{
public:
    SystemLogCapture();
    ~SystemLogCapture();
    SystemLogCapture(const SystemLogCapture &) = delete;
    SystemLogCapture &operator=(const SystemLogCapture &) = delete;

    QStringList lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    friend void systemLog(const QString &message);
    QStringList m_lines;
    SystemLogCapture *m_previous = nullptr;
};

} // namespace platform

#pragma once
// Processes as tests see them: a program run to its end, and what a process holds (resident
// memory, open descriptors), for tests that show nothing leaks.

#include <QString>
#include <QStringList>

namespace zktest {

// Runs a program to its end; true when it exited normally with status 0 within timeoutMs.
bool run(const QString &program, const QStringList &arguments, int timeoutMs = 15000);

// Under AddressSanitizer freed memory waits in a quarantine (up to 256 MiB), so resident size
// says nothing about leaks there; LeakSanitizer checks for them at exit instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeShowsLeaks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentSizeShowsLeaks = false;
#else
constexpr bool kResidentSizeShowsLeaks = true;
#endif
#else
constexpr bool kResidentSizeShowsLeaks = true;
#endif

// A size field of /proc/<pid>/status in KiB ("VmRSS", the resident size; "VmHWM", its peak) of
// this process (pid 0) or another; -1 when unreadable.
qint64 statusKiB(const char *field, qint64 pid = 0);
// This process's resident size in KiB.
inline qint64 residentKiB()
{
    return statusKiB("VmRSS");
}
// This process's open file descriptors.
int openDescriptors();

} // namespace zktest

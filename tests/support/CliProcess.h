#pragma once
// zelkoran-cli run to its end, as a script runs it: its exit status and what it printed.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace zktest {

// The program in the build tree (below ZK_BUILD_DIR).
QString cliPath();

struct CliResult
{
    int status = -1; // the exit status; -1 when it did not end in time, -2 when it crashed
    QString out;
    QString err;
    qint64 ms = 0; // how long it ran
    // "status N / stdout: ... / stderr: ...", for failure messages.
    QString describe() const;
};

// Runs zelkoran-cli with args. Its preferences are in prefsDir (ZK_PREFERENCES_DIR) or, when
// prefsDir is empty, where the app keeps them: below XDG_CONFIG_HOME, set to configHome.
CliResult runCli(const QStringList &args, const QString &prefsDir,
                 const QString &configHome = QString(), int timeoutMs = 30000);

} // namespace zktest

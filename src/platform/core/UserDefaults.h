#pragma once

#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace platform {

// The standard user defaults: string preferences kept across launches, on QSettings (INI) at
// $XDG_CONFIG_HOME/zelkoran/zelkoran-remote.conf, or in the directory given by the environment
// variable ZK_PREFERENCES_DIR or setStorageDirectory() (tests).
//
// setObject() writes the file atomically before it returns, so a crash right after a selection
// keeps it. A corrupt, unreadable or unwritable file never crashes or blocks: one log line says
// so, what can still be read is used, and what cannot reads as absent. A value that could not be
// written is still returned by stringForKey() for the rest of the run.
// Main thread only.
class UserDefaults
{
public:
    static UserDefaults &standardUserDefaults();

    std::optional<QString> stringForKey(const QString &key);
    // Stores the value; true when it is on disk, false when it could not be written (it is
    // still returned by stringForKey() for the rest of the run, and the file keeps its old
    // content).
    bool setObject(const QString &value, const QString &key);

    // Points the standard defaults at another directory (tests); drops what was cached.
    static void setStorageDirectory(const QString &directory);
    QString fileName() const;

    ~UserDefaults();

private:
    UserDefaults();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform

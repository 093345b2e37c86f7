#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

Q_LOGGING_CATEGORY(lcDefaults, "zk.platform.defaults")

namespace {
const char fileBaseName[] = "zelkoran-remote.conf";
QString storageDirectoryOverride;

QString defaultDirectory()
{
    const QString fromEnv = qEnvironmentVariable("ZK_PREFERENCES_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/zelkoran");
}

QString statusText(QSettings::Status status)
{
    switch (status) {
    case QSettings::NoError:
        return QStringLiteral("no error");
    case QSettings::AccessError:
        return QStringLiteral("access error");
    case QSettings::FormatError:
        return QStringLiteral("format error");
    }
    return QStringLiteral("error");
}
} // namespace

struct UserDefaults::Private
{
    QString fileName;
    std::unique_ptr<QSettings> settings;
    // Values set in this run that could not be written: they still read back until the end of
    // the run, whatever the file says.
    QHash<QString, QString> unsaved;
    bool readProblemLogged = false;
    bool writeProblemLogged = false;

    QSettings &open();
    void logReadProblem(const QString &why);
};

QSettings &UserDefaults::Private::open()
{
    if (settings)
        return *settings;
    const QFileInfo info(fileName);
    // Only a regular file is read. Opening a FIFO in its place would block the main thread
    // until something writes to it, which may be never; a directory or device is no better.
    // Such a path is neither read nor replaced: values set in this run are kept in memory.
    const bool notAFile = info.exists() && !info.isFile();
    if (notAFile || (info.exists() && !info.isReadable()))
        logReadProblem(QStringLiteral("it cannot be read"));
    QDir().mkpath(info.absolutePath());
    settings = std::make_unique<QSettings>(notAFile ? QString() : fileName, QSettings::IniFormat);
    if (settings->status() == QSettings::FormatError)
        logReadProblem(QStringLiteral("it is damaged; the keys that could be read are used"));
    else if (settings->status() == QSettings::AccessError)
        logReadProblem(QStringLiteral("it cannot be read"));
    return *settings;
}

void UserDefaults::Private::logReadProblem(const QString &why)
{
    if (readProblemLogged)
        return;
    readProblemLogged = true;
    qCWarning(lcDefaults).noquote() << "preferences file" << fileName << "ignored in part:" << why;
}

UserDefaults::UserDefaults() : d(std::make_unique<Private>())
{
    const QString dir =
        storageDirectoryOverride.isEmpty() ? defaultDirectory() : storageDirectoryOverride;
    d->fileName = dir + QLatin1Char('/') + QLatin1String(fileBaseName);
}

UserDefaults::~UserDefaults() = default;

namespace {
std::unique_ptr<UserDefaults> &standardInstance()
{
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}
} // namespace

UserDefaults &UserDefaults::standardUserDefaults()
{
    auto &instance = standardInstance();
    if (!instance)
        instance.reset(new UserDefaults);
    return *instance;
}

void UserDefaults::setStorageDirectory(const QString &directory)
{
    storageDirectoryOverride = directory;
    standardInstance().reset();
}

QString UserDefaults::fileName() const
{
    return d->fileName;
}

std::optional<QString> UserDefaults::stringForKey(const QString &key)
{
    const auto unsaved = d->unsaved.constFind(key);
    if (unsaved != d->unsaved.constEnd())
        return *unsaved;
    const QVariant value = d->open().value(key);
    // Only text counts; a list or other value (a hand-edited file) reads as absent.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

bool UserDefaults::setObject(const QString &value, const QString &key)
{
    QSettings &settings = d->open();
    settings.setValue(key, value);
    // Written now (through an atomic save) so that a crash right after keeps the value.
    settings.sync();
    const QSettings::Status status = settings.status();
    // A format error is about what was read (the status keeps the first error it saw), not
    // about this write: the file has just been rewritten whole, with the keys that could be read.
    const bool written = status != QSettings::AccessError && QFileInfo(d->fileName).isFile();
    if (status == QSettings::FormatError) {
        d->logReadProblem(QStringLiteral("it is damaged; the keys that could be read are used"));
        // Read the rewritten file afresh next time, so that its old error does not stick.
        d->settings.reset();
    }
    if (written) {
        d->unsaved.remove(key);
        return true;
    }
    d->unsaved.insert(key, value);
    if (!d->writeProblemLogged) {
        d->writeProblemLogged = true;
        qCWarning(lcDefaults).noquote() << "preferences file" << d->fileName
                                        << "could not be written (" + statusText(status) +
                                               "); the value is kept for this run only";
    }
    // A failed write leaves the settings object in error for good; start afresh next time.
    d->settings.reset();
    return false;
}

} // namespace platform

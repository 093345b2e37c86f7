#include "platform/shell/Application.h"

#include "platform/core/SystemLog.h"
#include "platform/shell/ApplicationDelegate.h"
#include "platform/shell/ClassRegistry.h"
#include "platform/shell/LayoutLoader.h"
#include "platform/shell/ScreenController.h"
#include "platform/shell/Window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTranslator>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <ctime>
#include <thread>

Q_LOGGING_CATEGORY(lcApp, "zk.views.application")

namespace platform {

namespace {

QPointer<QObject> g_delegateObject;

qint64 monotonicMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// With ZK_TRACE_STARTUP=1: "startup <stage> <monotonic us>" on stderr.
void trace(const char *stage)
{
    static const bool on = qEnvironmentVariableIntValue("ZK_TRACE_STARTUP") != 0;
    if (!on)
        return;
    std::fprintf(stderr, "startup %s %lld\n", stage,
                 static_cast<long long>(monotonicMicroseconds()));
    std::fflush(stderr);
}

void fail(const QString &message)
{
    systemLog(message);
}

// Follows the platform's application state into the delegate's lifecycle events.
void connectLifecycle(QApplication &app, QObject *delegateObject, ApplicationDelegate *delegate)
{
    auto previous = std::make_shared<Qt::ApplicationState>(app.applicationState());
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, delegateObject,
                     [delegate, previous](Qt::ApplicationState state) {
                         const Qt::ApplicationState was = *previous;
                         *previous = state;
                         const bool wasHidden =
                             was == Qt::ApplicationHidden || was == Qt::ApplicationSuspended;
                         const bool isHidden =
                             state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
                         if (was == Qt::ApplicationActive)
                             delegate->applicationWillResignActive();
                         if (isHidden && !wasHidden)
                             delegate->applicationDidEnterBackground();
                         if (wasHidden && !isHidden)
                             delegate->applicationWillEnterForeground();
                         if (state == Qt::ApplicationActive)
                             delegate->applicationDidBecomeActive();
                     });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, delegateObject,
                     [delegate] { delegate->applicationWillTerminate(); });
}

// The application's icon from the resources: every ":/icons/<name>-<size>.png". Each is read as
// PNG and nothing else: an image reader allowed to guess loads Qt's image format plugins (GIF,
// ICO, JPEG) to ask them first, which costs start-up time and memory.
QIcon resourceIcon(const QString &name)
{
    QIcon icon;
    const QDir icons(QStringLiteral(":/icons"));
    const QString prefix = name + QLatin1Char('-');
    // Filtered by hand: a name filter is a wildcard pattern, compiled as a regular expression.
    const QStringList files = icons.entryList(QDir::Files);
    for (const QString &file : files) {
        if (!file.startsWith(prefix) || !file.endsWith(QLatin1String(".png")))
            continue;
        QImageReader reader(icons.filePath(file), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

Translations loadTranslations(const QString &directory)
{
    Translations found;
    const QStringList languages = QLocale().uiLanguages();
    for (QString language : languages) {
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (language == QLatin1String("C") || language == QLatin1String("en") ||
            language.startsWith(QLatin1String("en_")))
            break;
        auto translator = std::make_unique<QTranslator>();
        // "de_DE" finds "de_DE.qm", then "de.qm"
        if (!translator->load(language, directory))
            continue;
        found.language = language;
        found.app = std::move(translator);
        auto qt = std::make_unique<QTranslator>();
        if (qt->load(QStringLiteral("qtbase_") + language,
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            found.qt = std::move(qt);
        break;
    }
    return found;
}

QString installTranslations(const QString &directory)
{
    Translations translations = loadTranslations(directory);
    for (std::unique_ptr<QTranslator> *translator : {&translations.app, &translations.qt}) {
        if (!*translator)
            continue;
        (*translator)->setParent(QCoreApplication::instance());
        QCoreApplication::installTranslator(translator->release());
    }
    return translations.language;
}

QString mainLayoutPath()
{
    const QString custom = qEnvironmentVariable("ZK_MAIN_LAYOUT");
    return custom.isEmpty() ? QStringLiteral(":/Main.ui") : custom;
}

std::unique_ptr<Window> makeWindowFromLayout(const QString &layoutPath)
{
    QString error;
    // The layout is built inside the window that shows it (see loadLayout()).
    auto window = std::make_unique<Window>();
    std::unique_ptr<QWidget> view = loadLayoutFile(layoutPath, &error, window.get());
    if (!view)
        return nullptr; // loadLayoutFile() logged the refusal
    trace("layout-loaded");
    const QString className = layoutControllerClass(view.get());
    if (className.isEmpty()) {
        qCWarning(lcApp).noquote() << "layout" << layoutPath << "names no viewController";
        return nullptr;
    }
    QObject *object = newInstanceOfClass(className, window.get());
    auto *controller = qobject_cast<ScreenController *>(object);
    if (!controller) {
        if (object)
            qCWarning(lcApp).noquote() << className << "is not a screen controller";
        delete object;
        return nullptr;
    }
    window->setWindowTitle(view->windowTitle());
    const QSize size = view->size();
    controller->setView(view.get());
    window->setRootViewController(controller);
    QWidget *content = view.release(); // owned by the window now
    connectLayout(content, controller);
    window->resize(size.isValid() && !size.isEmpty() ? size : QSize(390, 844));
    trace("connected");
    controller->viewDidLoad();
    trace("view-did-load");
    return window;
}

ApplicationDelegate *sharedApplicationDelegate()
{
    return g_delegateObject ? qobject_cast<ApplicationDelegate *>(g_delegateObject.data())
                            : nullptr;
}

int applicationMain(int &argc, char **argv, const QString &principalClassName,
                    const QString &delegateClassName)
{
    trace("main");
    // Qt reads the system's font configuration (fontconfig's files and caches, about 2.5 ms) on
    // the main thread when the first text is measured, which for a screen built from a layout
    // is while the layout loads. Read on a helper thread from the start, it is ready by then:
    // fontconfig keeps one configuration, whichever thread asks first. Joined on return.
    std::jthread fontConfiguration([] { FcInit(); });
    QApplication app(argc, argv);
    trace("application");
    if (argc > 0 && argv && argv[0])
        QCoreApplication::setApplicationName(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
    installTranslations();
    if (!principalClassName.isEmpty())
        qCWarning(lcApp).noquote() << "principal class" << principalClassName
                                   << "is not supported; using the standard application";

    std::unique_ptr<QObject> delegateObject(newInstanceOfClass(delegateClassName));
    auto *delegate = qobject_cast<ApplicationDelegate *>(delegateObject.get());
    if (!delegate) {
        fail(QStringLiteral("cannot create the application delegate %1").arg(delegateClassName));
        return 1;
    }
    g_delegateObject = delegateObject.get();

    std::unique_ptr<Window> window = makeWindowFromLayout(mainLayoutPath());
    if (!window) {
        fail(QStringLiteral("cannot build the screen from %1").arg(mainLayoutPath()));
        return 1;
    }
    if (qEnvironmentVariableIntValue("ZK_TRACE_STARTUP")) {
        QObject::connect(window.get(), &Window::firstFramePainted, [] {
            std::fprintf(stderr, "first frame %lld\n",
                         static_cast<long long>(monotonicMicroseconds()));
            std::fflush(stderr);
        });
    }
    // The icon is not part of the first frame: its images are read once that frame is shown
    // (after the trace above).
    if (!QGuiApplication::desktopFileName().isEmpty()) {
        QObject::connect(window.get(), &Window::firstFramePainted, [] {
            QApplication::setWindowIcon(resourceIcon(QGuiApplication::desktopFileName()));
        });
    }
    // A phone-sized window, within the screen that shows it.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize available = screen->availableSize();
        window->resize(window->size().boundedTo(available));
    }
    delegate->setWindow(window.get());
    connectLifecycle(app, delegateObject.get(), delegate);
    window->show();
    trace("shown");
    window->activateWindow();
    delegate->didFinishLaunchingWithOptions(QVariantMap());

    const int status = app.exec();
    delegate->setWindow(nullptr);
    window.reset();
    delegateObject.reset();
    return status;
}

} // namespace platform

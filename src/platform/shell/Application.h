#pragma once

#include <QString>
#include <QTranslator>
#include <memory>

class QObject;

namespace platform {

class ApplicationDelegate;
class Window;

// The application machinery. applicationMain() is the whole life of a windowed application:
//  1. starts Qt (a QApplication; principalClassName names no other class, it must be empty) and
//     installs the translations of the user's language from the resources (installTranslations());
//  2. creates the delegate from delegateClassName (see ClassRegistry.h);
//  3. loads the main screen layout (mainLayoutPath(), a .ui in the application's resources);
//  4. creates the one Window and the screen controller that the layout's root names
//     ("viewController"), sets its view, connects outlets and actions, calls viewDidLoad();
//  5. hands the window to the delegate, shows it, calls didFinishLaunchingWithOptions();
//     once the first frame is shown, gives the windows the icon in the resources named after
//     the desktop file name (QGuiApplication::setDesktopFileName(), set before):
//     ":/icons/<name>-<size>.png";
//  6. runs the event loop and returns its exit status.
// A layout that is refused, or a class that cannot be created, logs one line and returns 1
// without showing anything.
//
// Environment: ZK_TRACE_STARTUP=1 prints "first frame <microseconds>" on stderr (the monotonic
// clock) once the window has been painted the first time (benchmarks).
int applicationMain(int &argc, char **argv, const QString &principalClassName,
                    const QString &delegateClassName);

// The translations of the user's language: the application's own for the first of the user's
// languages (QLocale's uiLanguages(): LANGUAGE, else LC_ALL, LC_MESSAGES, LANG) that directory
// holds as <language>.qm ("de.qm", "pt_BR.qm"; "de_AT" finds "de_AT.qm", else "de.qm"), and Qt's
// own translation of that language from the system's Qt (qtbase_<language>.qm) where it is
// there. English (the language the texts are written in) or the C locale ends the search: the
// texts stay as written, as they do when no language has a translation (all empty then).
struct Translations
{
    QString language; // as asked for, "de_DE"; empty without a translation
    std::unique_ptr<QTranslator> app;
    std::unique_ptr<QTranslator> qt; // null where the system has none for the language
};
Translations loadTranslations(const QString &directory = QStringLiteral(":/i18n"));

// Loads the translations (loadTranslations()) and installs them in the application object, which
// must exist; returns the language installed, or an empty string. applicationMain() calls it
// before anything shows a text (the layout's texts are translated as it loads).
QString installTranslations(const QString &directory = QStringLiteral(":/i18n"));

// ":/Main.ui" unless ZK_MAIN_LAYOUT names another file (development).
QString mainLayoutPath();

// The parts that applicationMain() builds, for tests that build the same screen without running
// the loop: a window holding the controller from the layout at layoutPath, connected and loaded
// (viewDidLoad() called), not shown. Null (and one log line) on failure.
std::unique_ptr<Window> makeWindowFromLayout(const QString &layoutPath);

// The delegate of the running application, or null.
ApplicationDelegate *sharedApplicationDelegate();

} // namespace platform

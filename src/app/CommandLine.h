#pragma once

#include <QString>
#include <QStringList>

// The command line of zelkoran-remote. It is read before the application object exists, so that
// --help, --version and a refused command line answer at once and need no display.
//
// The app has two options of its own, -h/--help and -v/--version, and takes no other arguments.
// Qt's own options (-platform NAME, -style NAME, -reverse, -qwindowgeometry GEOMETRY, X11's
// -display NAME, ...; one dash or two, "-style=NAME" too) are let through for the application
// object to take. Anything else is refused with one line naming it. The help, the version line
// and the refusals are in the user's language where the app has a translation
// (platform::loadTranslations()), loaded only when one of them is printed.
class CommandLine
{
public:
    enum class Action {
        Run,         // start the app
        ShowHelp,    // print text() on stdout, exit 0
        ShowVersion, // print text() on stdout, exit 0
        Refuse,      // print text() (one line) on stderr, exit 2
    };

    // arguments: the program's argument vector, the program's name first.
    static CommandLine parse(const QStringList &arguments);

    Action action() const { return m_action; }
    // The help, the version line, or the refusal; each ends with a newline.
    QString text() const { return m_text; }
    // The exit status for an action other than Run.
    int exitStatus() const { return m_action == Action::Refuse ? 2 : 0; }

private:
    CommandLine(Action action, const QString &text) : m_action(action), m_text(text) {}
    Action m_action;
    QString m_text;
};

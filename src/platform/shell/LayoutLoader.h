#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace platform {

// Loading a screen layout: a Qt Designer .ui document, read at run time.
//
// The layout may use QWidget, QFrame, Line, QLabel, QPushButton and platform::Button (declared
// in <customwidgets>), box, grid and form layouts and spacers, properties and style sheets.
// Anything else is refused as a whole: other widget classes, actions, signal/slot
// <connections>, images and resource references, documents over 1 MiB or nested deeper than 64
// elements, font sizes over 512, a root whose minimum size exceeds 8192 px. A refusal returns
// null and one logged line ("layout refused: <reason>"); it never crashes, whatever the bytes.
//
// Connections are described in the layout itself, as dynamic properties of each control:
//   actionTouchDown, actionTouchUpInside, actionTouchEnd   the controller's action ("upAction:")
//                                                          called for that control event
//   keys             keyboard keys that press the control ("Up", "Escape,Backspace")
// and on the root widget:
//   viewController   the class name of the screen's controller ("ViewController").
// The layout follows the root's shape and size as its properties landscapeCell, fitSquare and
// cornerRadius say (see AdaptiveLayout.h).
// Outlets are the controller's QObject-pointer properties, filled with the widget of the same
// object name when its class fits.
//
// With a parent, the root is built as its child from the start, so that style sheets, fonts and
// sizes are worked out once, in the hierarchy that shows them (a widget moved to another parent
// afterwards has all of that done again). The returned pointer still owns the root.
std::unique_ptr<QWidget> loadLayout(const QByteArray &content, QString *error = nullptr,
                                    QWidget *parent = nullptr);
std::unique_ptr<QWidget> loadLayoutFile(const QString &path, QString *error = nullptr,
                                        QWidget *parent = nullptr);

// What connectLayout() did; problems are also logged, one line each.
struct LayoutConnections
{
    int outlets = 0;
    int actions = 0;
    QStringList problems;
};

// Fills the controller's outlets from root and adds the layout's actions to its controls, with
// the controller as target. An outlet without a widget stays empty; an action the controller
// lacks is reported and skipped.
LayoutConnections connectLayout(QWidget *root, QObject *controller);

// The root's "viewController" class name, or empty.
QString layoutControllerClass(const QWidget *root);

} // namespace platform

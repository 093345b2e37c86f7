#pragma once
// What tests and benchmarks of the popup menu hand to it: a client for its items' action, titles
// measured as the layout measures them, and pictures of a given size.

#include "menu/QzMenuItem.h"
#include "menu/QzMenuView.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <functional>

namespace zktest {

// A client whose action counts picks and remembers the picked item.
class PickRecorder : public QObject
{
    Q_OBJECT
public:
    int picks = 0;
    QzMenuItem *lastItem = nullptr;
    std::function<void(QzMenuItem *)> onPick;

    Q_INVOKABLE void menuItemAction(QzMenuItem *item);
};

// The single-line size of a title in the menu's default title font, measured the way the layout
// measures it (whole points, rounded up).
QSizeF measuredTitle(const QString &title);

// An image of the given size in points at device pixel ratio dpr.
QImage pictureOf(QSizeF points, qreal dpr = 1, QColor color = Qt::red);

// The centre of a shown menu's row (its position in the item list), in the coordinates of the
// menu's window; a point outside the window when the menu has no such row.
QPoint rowCentreInWindow(const QzMenuView *menu, int row);
// A left-button tap at the centre of that row, through the window.
void tapRow(const QzMenuView *menu, int row);

} // namespace zktest

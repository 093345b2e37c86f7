#pragma once

#include "menu/QzMenuItem.h"

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QWidget>

// The rows of a popup menu, in one widget that lays them out, draws them and takes their touches.
//
// Each row is a rectangle of the content view; an enabled row is also a touch target (the
// row's "button"): a press in it shows the blue highlight over the row while the pointer stays
// inside, and a release inside is a pick (picked(), with the row's position in the item list).
// Presses that land on no enabled row (the margins, a disabled row) are left to the widgets
// below: the menu view and its overlay, where they close the menu. The keyboard highlight
// (setHighlightedRow()) looks the same as a pressed row.
//
// Titles, images and separators are painted here with the menu's own colours and fonts: nothing
// of a host's style sheet or palette reaches them, so the menu looks the same in any host.
//
// Geometry is in points as qreal, relative to this view (the menu view places the view itself).
// The two shared images (highlight and separator) are rendered at the pixel ratio of the screen
// the menu is on, and again when it is painted at another ratio.
class QzMenuContentView : public QWidget
{
    Q_OBJECT
public:
    // One row as the layout made it; a null rectangle means the row has no such part.
    struct Row
    {
        QRectF frame;          // the row, in the content view
        QRectF buttonFrame;    // the touch target, in the row (enabled rows only)
        QRectF titleFrame;     // in the row (titles of at least one character only)
        QRectF imageFrame;     // in the row (items with an image only)
        QRectF separatorFrame; // in the row, below its bounds (every row but the last)
        QzMenuItemPtr item;
        QString title;
        QImage image;
        QColor titleColor;
        Qt::Alignment alignment;
        bool enabled = false;
    };

    QzMenuContentView(const QFont &font, qreal ratio, QWidget *parent = nullptr);
    ~QzMenuContentView() override;

    // Builds the rows for items (see QzMenuView::mkContentView()); the view's size is the
    // content size.
    void layOut(const QzMenuItemList &items);

    const QList<Row> &rows() const { return m_rows; }
    QFont titleFont() const { return m_font; }
    // The size of the content, in points (the view itself is sized to whole points).
    QSizeF contentSize() const { return m_size; }
    // The shared images, as last rendered.
    QImage highlightImage() const { return m_highlight; }
    QImage separatorImage() const { return m_separator; }

    // The enabled row whose button holds point (in this view), or -1.
    int enabledRowAt(QPointF point) const;
    // The row shown highlighted now by the pointer (held down inside it), or -1.
    int pressedRow() const { return m_pressedInside ? m_pressed : -1; }
    // The row highlighted by the keyboard, or -1 (none, the state when the menu opens).
    int highlightedRow() const { return m_highlighted; }
    void setHighlightedRow(int row);
    // The enabled row after (forward) or before `from`, wrapping around; -1 when no row is
    // enabled. From -1, forward gives the first enabled row and backward the last.
    int nextEnabledRow(int from, bool forward) const;
    // Whether row shows the highlight (pressed inside, or highlighted by the keyboard).
    bool isRowHighlighted(int row) const;

    // Forgets a press in progress without a pick (a touch the system cancelled).
    void cancelPress();

    // The accessibility object of a row (created on first use, owned by Qt's registry until this
    // view goes).
    QAccessibleInterface *accessibleRow(int row);

Q_SIGNALS:
    // An enabled row was tapped (pressed and released inside it).
    void picked(int row);
    // The keyboard highlight moved (row is -1 when it was cleared).
    void highlightChanged(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void renderImages(qreal ratio);
    void updateRow(int row);
    QRectF rowRect(int row) const;

    QFont m_font;
    qreal m_ratio;
    QSizeF m_size;
    QList<Row> m_rows;
    QSizeF m_highlightSize;
    QSizeF m_separatorSize;
    QImage m_highlight;
    QImage m_separator;
    int m_pressed = -1;
    bool m_pressedInside = false;
    int m_highlighted = -1;
    QList<QAccessible::Id> m_accessibleRows;
};

#pragma once

#include <QWidget>

// The transparent layer that covers the host while a menu is shown. It is a child widget of the
// host, never a top-level popup, and holds the menu view. A tap anywhere on it (outside the menu,
// on the menu's background or arrow, on a disabled row) closes every menu view in it, animated;
// taps on an enabled row's button are taken by the button and do not reach it.
//
// A touch that the system cancels ends without anything happening: it neither taps the overlay
// nor picks a row, although Qt still synthesises a mouse release for it. The overlay watches the
// application's events for TouchCancel while it exists to make sure of that.
//
// It covers its parent (the host) for as long as it is shown: it is created with the host's
// bounds and follows every resize of the host, so that no control of the host is left uncovered
// (a desktop window can be resized without turning between portrait and landscape).
class QzMenuOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit QzMenuOverlay(const QRectF &frame, QWidget *parent = nullptr);

    // Closes every QzMenuView child with animation. Does not inform QzMenu.
    void singleTap();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cancelTouch();

    bool m_pressed = false;
    QPointF m_pressPosition;
};

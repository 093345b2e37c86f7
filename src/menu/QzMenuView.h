#pragma once

#include "menu/QzMenuItem.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QParallelAnimationGroup;
class QzMenuContentView;
class QPainter;
class QPainterPath;

// On which edge of the panel the arrow is, and so on which side of the source rectangle the
// panel lies.
enum QzMenuViewArrowDirection : qint32 {
    QzMenuViewArrowDirectionNone = 0,  // centred in the host, no arrow
    QzMenuViewArrowDirectionUp = 1,    // below the source, arrow on the top edge
    QzMenuViewArrowDirectionDown = 2,  // above the source, arrow on the bottom edge
    QzMenuViewArrowDirectionLeft = 3,  // right of the source, arrow on the left edge
    QzMenuViewArrowDirectionRight = 4, // left of the source, arrow on the right edge
};

// Depth of the arrow band, and half the width of the arrow's base, in points.
inline constexpr qreal kArrowSize = 12.0;

// The soft shadow under the panel and its arrow: black at this opacity, offset right and down,
// blurred by the radius (a Gaussian blur whose standard deviation is half the radius, so that
// the radius is where the shadow's edge has faded to 2 %). kShadowReach is where the blur has
// faded to nothing (three standard deviations); kShadowExtent is how far the shadow can reach
// beyond the panel's frame (right and bottom).
inline constexpr qreal kShadowOpacity = 0.5;
inline constexpr qreal kShadowOffset = 2.0;
inline constexpr qreal kShadowRadius = 2.0;
inline constexpr qreal kShadowSigma = kShadowRadius / 2;
inline constexpr qreal kShadowReach = 3 * kShadowSigma;
inline constexpr qreal kShadowExtent = kShadowOffset + kShadowReach;

// The popup menu on screen: a rounded gradient panel whose arrow points at the rectangle the menu
// was opened from, with one row per item.
//
// Geometry is in points as qreal. frame() is the panel's frame in its parent (while shown, the
// overlay, which covers the host exactly, so host coordinates): the frame the panel has or is
// animating to. presentationFrame() is the frame shown now, which differs from it while an
// animation runs. The widget itself is a few points larger than the presentation frame on the
// right and at the bottom, where the soft shadow falls (Qt clips a widget's painting to its
// rectangle); presses there go to the overlay as if outside.
//
// Keyboard: while it is on screen the view holds the keyboard focus, so every key comes here and
// none reaches the widgets behind it (see keyPressEvent()); the focus goes back where it was when
// the menu leaves the screen. While it is on screen the host's other child widgets are disabled,
// so that neither the pointer, the keyboard nor assistive technology can operate the controls
// under the menu; they are enabled again when it leaves (those that were disabled before stay so).
//
// Accessibility: a popup menu whose children are its rows, menu items named after their titles,
// whose default action chooses the row (QzMenuAccessible.h).
//
// The implementation is split by concern: QzMenuView.cpp (state, frame and alpha),
// QzMenuViewPlacement.cpp (placement, opening, closing, picking, the keyboard),
// QzMenuViewContent.cpp (the rows' content view, a QzMenuContentView), QzMenuViewRendering.cpp
// (the panel, the shadow, the gradient images).
//
// Ownership: whoever creates the view owns it (QzMenu keeps the one it showed last). While it is
// on screen it is the child of a QzMenuOverlay inside the host, so a host destroyed meanwhile
// takes it along: hold it through a QPointer. Closing takes it out of the overlay again (it is
// then parentless and hidden) but does not delete it.
//
// Thread: main thread only.
class QzMenuView : public QWidget
{
    Q_OBJECT
    // Animated by the opening and closing; see frame() and alpha().
    Q_PROPERTY(QRectF presentationFrame READ presentationFrame WRITE setPresentationFrame)
    Q_PROPERTY(qreal alpha READ alpha WRITE setAlpha)

public:
    // A fresh view: alpha 0 (invisible until shown), direction None, arrow position 0, no
    // content view, no items, and a shadow of opacity 0.5, offset (2, 2), radius 2 under
    // everything it draws. Clear background.
    explicit QzMenuView(QWidget *parent = nullptr);
    ~QzMenuView() override;

    // --- state -----------------------------------------------------------------------------
    QzMenuViewArrowDirection arrowDirection() const { return _arrowDirection; }
    // Distance from the frame's left edge (Up, Down) or top edge (Left, Right) to the arrow tip.
    qreal arrowPosition() const { return _arrowPosition; }
    QWidget *contentView() const { return _contentView.data(); }
    // The content view as mkContentView() makes it (null for any other content view).
    QzMenuContentView *rowsView() const;
    // Adopts view (may be null) as the content view, the view's only own child; its frame's size
    // is the content size that the placement works with.
    void setContentView(std::unique_ptr<QWidget> view);
    const QzMenuItemList &menuItems() const { return _menuItems; }
    // The items shown, in display order (showMenuInView() sets them; mkContentView() reads them).
    void setMenuItems(const QzMenuItemList &items) { _menuItems = items; }
    // For drawing and tests: set the two arrow fields directly.
    void setArrow(QzMenuViewArrowDirection direction, qreal position);

    // The frame the panel has, or is animating to.
    QRectF frame() const { return _frame; }
    // Sets the frame and shows it at once; the panel is drawn for this size from now on.
    void setFrame(const QRectF &frame);
    // The frame shown now: the frame, or while an animation runs the one it has reached.
    QRectF presentationFrame() const { return _presentationFrame; }
    // Sets the frame shown now without changing the frame or the size the panel is drawn for:
    // the drawing is scaled into it, as a growing or shrinking panel looks (the animations).
    void setPresentationFrame(const QRectF &frame);
    // The size the panel is drawn for (the last frame set with setFrame()).
    QSizeF drawnSize() const { return _drawnSize; }

    qreal alpha() const { return _alpha; }
    void setAlpha(qreal alpha);

    // The tip of the arrow in the parent's (the host's) coordinates, from frame() (not from the
    // frame an animation shows now); the frame's centre for None and any other value.
    QPointF arrowPoint() const;

    // --- placement and animation (QzMenuViewPlacement.cpp) ---------------------------------
    // Chooses the direction, the arrow position, the content view's frame and the frame, for
    // the content size and the host's size, beside rect (in host coordinates).
    void setupFrameInView(QWidget *view, const QRectF &rect);

    // Builds the rows, places the panel, puts it on screen in a new QzMenuOverlay on top of the
    // host's children, takes the keyboard focus and disables the host's other children, and
    // animates it open: 0.2 s, ease-in-ease-out, growing from 1 x 1 at the arrow tip while fading
    // in; the rows appear when the growth ends (also if it is cut short). The rows' images are
    // rendered at the pixel ratio of the host's screen. A null view is refused with a warning.
    // Meant to be called once per view.
    void showMenuInView(QWidget *view, const QRectF &rect, const QzMenuItemList &menuItems);

    // Closes the menu: animated, it shrinks from the frame shown now into the arrow tip of
    // frame() while fading out for 0.2 s (an opening cut short ends there too), then the
    // overlay leaves the host and the view leaves the overlay; without animation both leave at
    // once. Does nothing when the view is in no parent (never shown, or closed already).
    void dismissMenu(bool animated);

    // A row chosen (tapped, Return, or the accessibility action): starts the animated close,
    // then runs the action of the item at tag (its position in menuItems()). The action runs
    // while the close animates. Nothing happens while the menu is closing or off screen, or for
    // a tag outside the list.
    void performAction(int tag);

    // True while an opening or closing animation runs.
    bool isAnimating() const { return !_animation.isNull(); }
    // True from the start of an animated close until the menu has left the screen.
    bool isClosing() const { return _closing; }

    // --- content (QzMenuViewContent.cpp) ----------------------------------------------------
    // Removes (and deletes) every child widget of this view, then builds the rows for
    // menuItems(): a new content view owned by the caller, or null for an empty list.
    std::unique_ptr<QzMenuContentView> mkContentView();

    // --- rendering (QzMenuViewRendering.cpp) -------------------------------------------------
    // Draws the arrow and the rounded gradient body inside frame.
    void drawBackground(const QRectF &frame, QPainter *context) const;

    // Gradient images, size in points, rendered at dpr device pixels per point (<= 0: the
    // primary screen's ratio; the menu passes the ratio of the screen it is on). locations has
    // count entries, components 4 * count (r, g, b, a). A size with no area gives a null image,
    // which draws nothing.
    static QImage gradientImageWithSize(QSizeF size, const qreal *locations,
                                        const qreal *components, size_t count, qreal dpr = 0);
    // The blue highlight behind a pressed row.
    static QImage selectedImage(QSizeF size, qreal dpr = 0);
    // The separator line between rows, most opaque in its middle.
    static QImage gradientLine(QSizeF size, qreal dpr = 0);

    // The frame of the content view (or of any widget placed by this class) in points, relative
    // to its parent view. Qt keeps integer widget rectangles; this is the exact frame.
    static QRectF viewFrame(const QWidget *view);

    // The pixel ratio of the screen the menu is (or will be) shown on.
    qreal screenRatio() const;

protected:
    // The drawing hook: the shadow, then drawBackground() over the whole panel.
    void paintEvent(QPaintEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Every key while shown: Down/Tab and Up/Shift+Tab move the highlight (wrapping; from none,
    // Down gives the first row and Up the last), Return, Enter and Space choose the highlighted
    // row, Escape closes the menu as a tap outside does; any other key is swallowed.
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    static void setViewFrame(QWidget *view, const QRectF &frame, QPointF offset = {});
    void applyGeometry();
    void updateFade();
    void animate(const QRectF &toFrame, qreal toAlpha, std::function<void()> completion);
    void finishAnimation();
    void removeFromScreen();
    void takeOverHost(QWidget *host);
    // Enables the host's children again; gives the focus back when restoreFocus.
    void releaseHost(bool restoreFocus = true);
    void moveHighlight(bool forward);
    void announce(int event);
    // dpr: device pixels per point of the painting's target, before any scaling of the panel.
    void paintShadow(QPainter *painter, const QRectF &frame, qreal dpr) const;

    QzMenuViewArrowDirection _arrowDirection = QzMenuViewArrowDirectionNone;
    qreal _arrowPosition = 0;
    QPointer<QWidget> _contentView;
    QzMenuItemList _menuItems;

    QRectF _frame;
    QRectF _presentationFrame;
    QSizeF _drawnSize;
    QPointer<QWidget> _host;
    QPointer<QWidget> _focusBefore;
    QList<QPointer<QWidget>> _disabledInHost;
    // The shadow around the arrow, made for one panel size, arrow and ratio (paintShadow()).
    struct ArrowShadow
    {
        QSizeF size;
        int direction = -1;
        qreal position = 0;
        qreal dpr = 0;
        QRectF window; // in the panel's points
        QImage image;
    };
    mutable ArrowShadow _arrowShadow;
    QPointF _paintOffset; // frame origin in widget coordinates (the fraction of a point)
    qreal _alpha = 0;
    QGraphicsOpacityEffect *_opacity = nullptr;
    QPointer<QParallelAnimationGroup> _animation;
    std::function<void()> _completion;
    bool _closing = false; // the running animation is a close
};

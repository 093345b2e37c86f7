/*
 * Reshapes a widget tree using dynamic properties that are read once, when adaptLayout runs.
 * landscapeCell moves a grid child to a second cell while the root is wider than tall. fitSquare
 * keeps a child as the largest centred square that its layout-less parent allows. cornerRadius
 * rounds a named widget's corners in proportion to its smaller side. collect gathers these
 * properties from the root and its descendants, start applies them and installs event filters, and
 * each later resize re-applies the rule that watches the resized widget.
 */
#include "platform/shell/AdaptiveLayout.h"

#include <QEvent>
#include <QGridLayout>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <optional>

Q_LOGGING_CATEGORY(lcAdaptive, "zk.views.layout")

namespace platform {

namespace {

// Rows and columns run from 0 to 99, and a span may reach at most index 100.
constexpr int kMaxGridIndex = 100;

// An object name that a style sheet's ID selector takes as it is.
bool isSelectorName(const QString &name)
{
    // Only ASCII letters, digits and underscores, not starting with a digit, because round pastes
    // the name unescaped after "#"; "dial_2" passes, "2dial" and "dial-2" do not.
    if (name.isEmpty() || name.at(0).isDigit())
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_')
            return false;
    }
    return true;
}

struct Cell
{
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
};

std::optional<Cell> parseCell(const QString &text)
{
    // Accepts "row,column" or "row,column,rowSpan,columnSpan", with spaces allowed around the
    // numbers and spans defaulting to 1, so "1, 2" is row 1, column 2. Any other count of parts,
    // or a part that is not an integer, gives nothing.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2 && parts.size() != 4)
        return std::nullopt;
    int values[4] = {0, 0, 1, 1};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        values[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const Cell cell{values[0], values[1], values[2], values[3]};
    // "98,0,3,1" fails because from row 98 the row span can be at most 2.
    const auto inRange = [](int start, int span) {
        return start >= 0 && start < kMaxGridIndex && span >= 1 && span <= kMaxGridIndex - start;
    };
    if (!inRange(cell.row, cell.rowSpan) || !inRange(cell.column, cell.columnSpan))
        return std::nullopt;
    return cell;
}

bool isLandscape(const QWidget *root)
{
    return root->width() > root->height();
}

// One widget that changes cells with the root's shape.
struct Placement
{
    QPointer<QWidget> widget;
    QPointer<QGridLayout> grid;
    // portrait is the widget's grid position at the time collect ran. alignment is the item's own
    // alignment, passed again on every re-adding so that it survives the move.
    Cell portrait;
    Cell landscape;
    Qt::Alignment alignment;
};

class LayoutAdaptation : public QObject
{
public:
    explicit LayoutAdaptation(QWidget *root) : QObject(root), m_root(root) {}

    void collect();
    bool hasPlacements() const { return !m_placements.isEmpty(); }
    void arrange(bool landscape);
    void setRootMinimum();
    void start();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit(QWidget *square);
    void round(QWidget *widget);

    QWidget *m_root;
    // The shape the placements were last arranged for; eventFilter compares the root's current
    // shape with it.
    bool m_landscape = false;
    QList<Placement> m_placements;
    QHash<QObject *, QPointer<QWidget>> m_squares; // parent -> its square child
    QHash<QWidget *, double> m_radii;
    QHash<QWidget *, QString> m_ownSheets; // each rounded widget's sheet from the document
    // The last radius written into each sheet, so that round replaces a sheet only when the radius
    // changes in whole pixels.
    QHash<QWidget *, int> m_radiusSet;
};

void LayoutAdaptation::collect()
{
    QList<QWidget *> widgets = m_root->findChildren<QWidget *>();
    widgets.prepend(m_root);
    for (QWidget *widget : widgets) {
        const QVariant cell = widget->property("landscapeCell");
        if (cell.isValid()) {
            auto *grid = widget->parentWidget()
                             ? qobject_cast<QGridLayout *>(widget->parentWidget()->layout())
                             : nullptr;
            const int index = grid ? grid->indexOf(widget) : -1;
            const std::optional<Cell> landscape = parseCell(cell.toString());
            if (index < 0) {
                qCWarning(lcAdaptive).noquote() << "landscapeCell of" << widget->objectName()
                                                << "ignored: not in a grid layout";
            } else if (!landscape) {
                qCWarning(lcAdaptive).noquote() << "landscapeCell of" << widget->objectName()
                                                << "ignored: not a cell:" << cell.toString();
            } else {
                Placement p{widget, grid, {}, *landscape, grid->itemAt(index)->alignment()};
                grid->getItemPosition(index, &p.portrait.row, &p.portrait.column,
                                      &p.portrait.rowSpan, &p.portrait.columnSpan);
                m_placements.append(p);
            }
        }
        if (widget->property("fitSquare").toBool()) {
            QWidget *parent = widget->parentWidget();
            // Refused for the root, for a widget with no parent, when the parent has a layout, or
            // when the parent already has a square, since m_squares holds one square per parent.
            if (!parent || parent->layout() || widget == m_root || m_squares.contains(parent)) {
                qCWarning(lcAdaptive).noquote()
                    << "fitSquare of" << widget->objectName()
                    << "ignored: its parent has a layout or another square";
            } else {
                m_squares.insert(parent, widget);
            }
        }
        const QVariant radius = widget->property("cornerRadius");
        if (radius.isValid()) {
            bool ok = false;
            const double fraction = radius.toDouble(&ok);
            if (!ok || !std::isfinite(fraction) || fraction < 0 || fraction > 0.5 ||
                !isSelectorName(widget->objectName())) {
                qCWarning(lcAdaptive).noquote()
                    << "cornerRadius of" << widget->objectName()
                    << "ignored: wants a named widget and a fraction from 0 to 0.5, not"
                    << radius.toString();
            } else {
                m_radii.insert(widget, fraction);
                // The sheet as it is now is kept so that round appends its rule to it instead of
                // replacing it.
                m_ownSheets.insert(widget, widget->styleSheet());
            }
        }
    }
}

void LayoutAdaptation::arrange(bool landscape)
{
    m_landscape = landscape;
    for (const Placement &p : std::as_const(m_placements)) {
        if (!p.widget || !p.grid)
            continue;
        const Cell &cell = landscape ? p.landscape : p.portrait;
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        const int index = p.grid->indexOf(p.widget.data());
        // A widget taken out of the grid keeps row -1, never matches the cell, and is added back.
        if (index >= 0)
            p.grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        // A cell that is already right is left alone, so a resize that keeps the shape removes and
        // re-adds nothing.
        if (row == cell.row && column == cell.column && rowSpan == cell.rowSpan &&
            columnSpan == cell.columnSpan)
            continue;
        p.grid->removeWidget(p.widget);
        p.grid->addWidget(p.widget, cell.row, cell.column, cell.rowSpan, cell.columnSpan,
                          p.alignment);
    }
}

void LayoutAdaptation::setRootMinimum()
{
    QLayout *layout = m_root->layout();
    // An explicit minimum size on the root is kept; so is the case of no layout or nothing to
    // move.
    if (!layout || m_placements.isEmpty() || m_root->minimumSize() != QSize(0, 0))
        return;
    const bool landscape = m_landscape;
    arrange(false);
    const QSize portrait = layout->totalMinimumSize();
    arrange(true);
    const QSize wide = layout->totalMinimumSize();
    arrange(landscape);
    // Each dimension takes the smaller of the two minimums: portrait 200×400 and landscape 400×200
    // give 200×200. The arrangement that was in place before has been restored above.
    m_root->setMinimumSize(portrait.boundedTo(wide));
}

void LayoutAdaptation::start()
{
    arrange(isLandscape(m_root));
    setRootMinimum();
    m_root->installEventFilter(this);
    for (auto it = m_squares.cbegin(); it != m_squares.cend(); ++it) {
        // The filter goes on the square's parent, because fit follows the parent's size; the entry
        // is dropped when the parent is destroyed.
        it.key()->installEventFilter(this);
        connect(it.key(), &QObject::destroyed, this,
                [this](QObject *gone) { m_squares.remove(gone); });
        if (it.value())
            fit(it.value());
    }
    for (auto it = m_radii.cbegin(); it != m_radii.cend(); ++it) {
        it.key()->installEventFilter(this);
        connect(it.key(), &QObject::destroyed, this, [this](QObject *gone) {
            auto *widget = static_cast<QWidget *>(gone);
            m_radii.remove(widget);
            m_ownSheets.remove(widget);
            m_radiusSet.remove(widget);
        });
        // A widget that has not been shown yet gets its first resize event when it is, at the
        // size its layout gives it: rounded then, its style sheet is set once instead of twice
        // (each setting polishes the widget and its children again).
        if (!it.key()->testAttribute(Qt::WA_PendingResizeEvent))
            round(it.key());
    }
}

bool LayoutAdaptation::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Resize)
        return false;
    // Widgets are re-arranged before the root's layout places them at the new size: an event
    // filter sees the resize before the layout does.
    if (watched == m_root && isLandscape(m_root) != m_landscape)
        arrange(!m_landscape);
    // Squares are keyed by their parent, so this runs when a parent is resized; a square that has
    // been destroyed is skipped.
    if (const auto square = m_squares.constFind(watched); square != m_squares.cend() && *square)
        fit(*square);
    if (m_radii.contains(static_cast<QWidget *>(watched)))
        round(static_cast<QWidget *>(watched));
    // Always false, so the widgets and their layouts still receive the resize.
    return false;
}

void LayoutAdaptation::fit(QWidget *square)
{
    // The side is the parent's smaller dimension, capped by the square's smallest maximum and then
    // raised to its largest minimum, so the minimum wins over the maximum. A 300×200 parent with
    // no limits gives a side of 200 placed at (50, 0).
    const QSize room = square->parentWidget()->size();
    const int lower = qMax(square->minimumWidth(), square->minimumHeight());
    const int upper = qMin(square->maximumWidth(), square->maximumHeight());
    const int side = qMax(lower, qMin(upper, qMin(room.width(), room.height())));
    square->setGeometry((room.width() - side) / 2, (room.height() - side) / 2, side, side);
}

void LayoutAdaptation::round(QWidget *widget)
{
    // Rounded down: radii whose sum exceeds a side are dropped by the style sheet's drawing.
    const int radius =
        int(std::floor(m_radii.value(widget) * qMin(widget->width(), widget->height())));
    // The default of -1 never equals a computed radius, so the first call always writes the sheet;
    // a fraction of 0.5 on a 41×30 widget gives 15.
    if (m_radiusSet.value(widget, -1) == radius)
        return;
    m_radiusSet.insert(widget, radius);
    const QString own = m_ownSheets.value(widget);
    // The ID selector limits the rule to widgets with this object name, not every child the sheet
    // reaches.
    widget->setStyleSheet(
        own + (own.isEmpty() ? QString() : QStringLiteral("\n")) +
        QStringLiteral("#%1 { border-radius: %2px; }").arg(widget->objectName()).arg(radius));
}

} // namespace

void adaptLayout(QWidget *root)
{
    if (!root)
        return;
    // Parented to root, so it is deleted with the root. collect must run first, because start acts
    // only on what collect found.
    auto *adaptation = new LayoutAdaptation(root);
    adaptation->collect();
    adaptation->start();
}

} // namespace platform

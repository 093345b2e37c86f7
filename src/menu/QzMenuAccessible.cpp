/*
 * Installs a factory once so that QzMenuView widgets get a popup-menu accessibility object. That
 * object's children are row objects obtained from the content view. Rows are looked up by index on
 * every call, so counts, names and states follow the current layout. A row object holds its
 * content view weakly along with an index. It reports itself invalid once the view is deleted or
 * the index falls past the end. Its press action emits the same picked signal as a tap.
 */
#include "menu/QzMenuAccessible.h"

#include "menu/QzMenuContentView.h"
#include "menu/QzMenuView.h"

#include <QCoreApplication>
#include <QWindow>

namespace {
QAccessibleInterface *menuFactory(const QString &className, QObject *object)
{
    // Any other class returns null, so other factories or the default handle it.
    if (className == QLatin1String("QzMenuView") && object && object->isWidgetType())
        return new QzMenuViewAccessible(static_cast<QWidget *>(object));
    return nullptr;
}
} // namespace

void qzInstallMenuAccessibility()
{
    // The static initializer runs once, so the factory is installed only once however often this
    // is called.
    static const bool installed = [] {
        QAccessible::installFactory(menuFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QzMenuViewAccessible::QzMenuViewAccessible(QWidget *menuView)
    : QAccessibleWidget(menuView, QAccessible::PopupMenu)
{
}

QzMenuContentView *QzMenuViewAccessible::content() const
{
    auto *view = qobject_cast<QzMenuView *>(object());
    // Null when the object is not a QzMenuView or its content is not a QzMenuContentView;
    // childCount then reports 0.
    return view ? qobject_cast<QzMenuContentView *>(view->contentView()) : nullptr;
}

int QzMenuViewAccessible::childCount() const
{
    QzMenuContentView *rows = content();
    return rows ? int(rows->rows().size()) : 0;
}

QAccessibleInterface *QzMenuViewAccessible::child(int index) const
{
    QzMenuContentView *rows = content();
    if (!rows || index < 0 || index >= rows->rows().size())
        return nullptr;
    // accessibleRow registers each row's interface on first use and reuses it afterwards.
    // indexOfChild relies on this when it compares pointers.
    return rows->accessibleRow(index);
}

int QzMenuViewAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // A linear search, which may register row interfaces as it goes.
    for (int i = 0; i < childCount(); ++i) {
        if (this->child(i) == child)
            return i;
    }
    return -1;
}

QAccessibleInterface *QzMenuViewAccessible::childAt(int x, int y) const
{
    for (int i = 0; i < childCount(); ++i) {
        QAccessibleInterface *row = child(i);
        // Both the point and rect() are in global coordinates.
        if (row && row->rect().contains(x, y))
            return row;
    }
    return nullptr;
}

QAccessibleInterface *QzMenuViewAccessible::focusChild() const
{
    QzMenuContentView *rows = content();
    // highlightedRow() is -1 when no row has the keyboard highlight.
    if (rows && rows->highlightedRow() >= 0)
        return rows->accessibleRow(rows->highlightedRow());
    return nullptr;
}

QString QzMenuViewAccessible::text(QAccessible::Text t) const
{
    QString text = QAccessibleWidget::text(t);
    // Falls back to a translated "Menu" when the widget supplies no name.
    if (t == QAccessible::Name && text.isEmpty())
        text = QCoreApplication::translate("QzMenuViewAccessible", "Menu");
    return text;
}

QzMenuRowAccessible::QzMenuRowAccessible(QzMenuContentView *content, int row)
    : m_content(content), m_row(row)
{
}

bool QzMenuRowAccessible::isValid() const
{
    // Checked on every call because layOut may have shrunk the rows, or the view may be gone and
    // the QPointer null.
    return m_content && m_row >= 0 && m_row < m_content->rows().size();
}

QWindow *QzMenuRowAccessible::window() const
{
    if (!m_content)
        return nullptr;
    QWidget *top = m_content->window();
    return top ? top->windowHandle() : nullptr;
}

QAccessibleInterface *QzMenuRowAccessible::parent() const
{
    return m_content ? QAccessible::queryAccessibleInterface(m_content->parentWidget()) : nullptr;
}

QString QzMenuRowAccessible::text(QAccessible::Text t) const
{
    if (!isValid() || t != QAccessible::Name)
        return {};
    const QString title = m_content->rows().at(m_row).title;
    return title.isEmpty() ? QCoreApplication::translate("QzMenuRowAccessible", "Untitled item")
                           : title;
}

QRect QzMenuRowAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect local = m_content->rows().at(m_row).frame.toAlignedRect();
    // The frame is in content-view coordinates, so only its corner is mapped. A frame of
    // (0,10,120,32) with the view at global (300,200) gives (300,210,120,32).
    return QRect(m_content->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State QzMenuRowAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    const auto &row = m_content->rows().at(m_row);
    state.invisible = !m_content->isVisible();
    state.disabled = !row.enabled;
    state.focusable = row.enabled;
    state.selectable = row.enabled;
    // Focused and selected follow the keyboard highlight only, while hotTracked also counts the
    // row being pressed.
    const bool highlighted = m_content->highlightedRow() == m_row;
    state.selected = highlighted;
    state.focused = highlighted;
    state.hotTracked = m_content->isRowHighlighted(m_row);
    return state;
}

void *QzMenuRowAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The action interface is the only one exposed besides the base interface.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList QzMenuRowAccessible::actionNames() const
{
    if (isValid() && m_content->rows().at(m_row).enabled)
        return {pressAction()};
    return {};
}

void QzMenuRowAccessible::doAction(const QString &actionName)
{
    // Enabled is checked again here because it may have changed since actionNames() was read.
    if (actionName == pressAction() && isValid() && m_content->rows().at(m_row).enabled)
        Q_EMIT m_content->picked(m_row);
}

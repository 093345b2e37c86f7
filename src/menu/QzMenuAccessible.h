#pragma once
// How the popup menu appears to assistive technology (screen readers, AT-SPI): the menu view as a
// popup menu whose children are its rows, each a menu item named after its title, whose default
// action ("Press") chooses the row as a tap does. Internal to the menu library.

#include <QAccessibleWidget>
#include <QPointer>

class QzMenuContentView;
class QzMenuView;

// Installs the factory that gives QzMenuView its accessibility object (once per process).
void qzInstallMenuAccessibility();

// The menu view: a popup menu; its children are the rows of its content view.
class QzMenuViewAccessible : public QAccessibleWidget
{
public:
    explicit QzMenuViewAccessible(QWidget *menuView);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QString text(QAccessible::Text t) const override;

private:
    QzMenuContentView *content() const;
};

// One row: a menu item, named after its title ("Untitled item" for a row without one), disabled
// when its item is, highlighted (focused, selected) while the keyboard highlight is on it.
class QzMenuRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    QzMenuRowAccessible(QzMenuContentView *content, int row);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    int row() const { return m_row; }

private:
    QPointer<QzMenuContentView> m_content;
    int m_row;
};

#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class QzMenuItem;

// Items are shared between the client's list and the menu view that shows them; the list is
// handed over as is (copying a QList shares it) and keeps its items alive while the menu lives.
using QzMenuItemPtr = std::shared_ptr<QzMenuItem>;
using QzMenuItemList = QList<QzMenuItemPtr>;

// One entry of the popup menu: a title, an optional image, a target and action invoked when the
// user picks the entry, an index that belongs to the client, and two presentation overrides.
//
// Target and action: the target is held weakly (it reads as null once destroyed). The action is
// the name of a method of the target that takes the item, declared as a slot or Q_INVOKABLE:
//     Q_INVOKABLE void menuItemAction(QzMenuItem *item);
// given either as the bare name ("menuItemAction") or as the full signature
// ("menuItemAction(QzMenuItem*)"). An empty action means none. Whether the target implements it
// is asked of Qt's meta-object system before sending.
//
// Thread: create and use on the main thread. index() and setIndex() are atomic.
class QzMenuItem : public QObject
{
    Q_OBJECT
public:
    // A new item made by the constructor with the same arguments. No argument is examined: a
    // null title or image, a null target and an empty action are all accepted.
    static QzMenuItemPtr menuItem(const QString &title, const QImage &image, QObject *target,
                                  const QByteArray &action, qint64 index);

    QzMenuItem(const QString &title, const QImage &image, QObject *target, const QByteArray &action,
               qint64 index);
    ~QzMenuItem() override;

    // True exactly when the target is alive and an action is set; computed on every call. It
    // does not ask whether the target implements the action.
    bool enabled() const;

    // Sends the action to the target with this item as its one argument, when the target is
    // alive and implements the action; otherwise does nothing, silently. The action has run when
    // this returns: from the main thread it is called directly; from another thread the call is
    // made on the main thread and this waits for it.
    void performAction();

    // "<QzMenuItem #0x55d0c8 Title>"; a null title reads "(null)".
    QString description() const;

    // The action's normalised signature ("menuItemAction(QzMenuItem*)"), empty when none.
    QByteArray actionSignature() const;

    QImage image() const { return _image; }
    void setImage(const QImage &image) { _image = image; }
    QString title() const { return _title; }
    void setTitle(const QString &title) { _title = title; }
    QObject *target() const { return _target.data(); }
    void setTarget(QObject *target) { _target = target; }
    QByteArray action() const { return _action; }
    void setAction(const QByteArray &action) { _action = action; }
    // Text colour override; an invalid colour (the default) means the layout's own, white.
    QColor foreColor() const { return _foreColor; }
    void setForeColor(const QColor &color) { _foreColor = color; }
    // Title alignment handed to the row's label; 0 (the default) means left. Without a vertical
    // flag the single-line title is centred vertically in its row.
    Qt::Alignment alignment() const { return _alignment; }
    void setAlignment(Qt::Alignment alignment) { _alignment = alignment; }
    qint64 index() const { return _index.load(std::memory_order_relaxed); }
    void setIndex(qint64 index) { _index.store(index, std::memory_order_relaxed); }

private:
    QImage _image; // size in points is the image's device-independent size
    QString _title;
    QPointer<QObject> _target;
    QByteArray _action;
    QColor _foreColor;
    Qt::Alignment _alignment;
    std::atomic<qint64> _index;
};

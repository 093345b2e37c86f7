#pragma once

#include <QAbstractButton>
#include <QImage>

// The touch target of an enabled row: invisible, except while it is held down, when it shows the
// highlight image scaled over its whole rectangle. clicked() is the pick; tag() is the row's
// position in the menu's item list.
class QzMenuRowButton : public QAbstractButton
{
    Q_OBJECT
public:
    QzMenuRowButton(int tag, const QImage &highlight, QWidget *parent = nullptr);

    int tag() const { return m_tag; }
    QImage highlightImage() const { return m_highlight; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_tag;
    QImage m_highlight;
};

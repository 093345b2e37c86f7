// QzMenuView: building the rows of the content view.
#include "menu/QzMenu.h"
#include "menu/QzMenuContentView.h"
#include "menu/QzMenuView.h"

#include <QAccessible>
#include <QApplication>

namespace {
QFont defaultTitleFont()
{
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(16);
    return font;
}
} // namespace

std::unique_ptr<QzMenuContentView> QzMenuView::mkContentView()
{
    // Every direct child, including the rows of an earlier showing, is hidden and unparented at
    // once but deleted later, so a content view whose signal led here is not destroyed while still
    // emitting.
    const auto children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    // With no items there are no rows: setupFrameInView then sizes the panel as 0 by 0.
    if (_menuItems.isEmpty())
        return nullptr;

    auto content = std::make_unique<QzMenuContentView>(
        QzMenu::titleFont().value_or(defaultTitleFont()), screenRatio());
    content->layOut(_menuItems);
    // Placed at the origin for now; setupFrameInView moves it past the arrow.
    setViewFrame(content.get(), QRectF(QPointF(0, 0), content->contentSize()));
    connect(content.get(), &QzMenuContentView::picked, this,
            [this](int row) { performAction(row); });
    // The row index is ignored: announce reads the highlighted row itself.
    connect(content.get(), &QzMenuContentView::highlightChanged, this,
            [this](int) { announce(QAccessible::Focus); });
    return content;
}

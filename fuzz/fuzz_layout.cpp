// The layout loader fed arbitrary .ui documents. Whatever the bytes, it returns a widget tree or
// a refusal with a reason, never crashes, hangs or leaks; a loaded tree respects the size limit,
// connects to a controller (outlets and actions by name) and follows its root's shape without
// trouble.

#include "FuzzCheck.h"

#include "platform/shell/LayoutLoader.h"
#include "platform/ui/Button.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>

#include <cstddef>
#include <cstdint>

class FuzzController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(platform::Button *selectButton MEMBER selectButton)
    Q_PROPERTY(QLabel *zkVersion MEMBER zkVersion)
public:
    platform::Button *selectButton = nullptr;
    QLabel *zkVersion = nullptr;
public Q_SLOTS:
    void upAction(QObject *) {}
    void touchUp(QObject *) {}
};

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    zkQuietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    std::unique_ptr<QWidget> root = platform::loadLayout(content, &error);
    if (!root) {
        ZK_FUZZ_CHECK(!error.isEmpty(), "a refusal without a reason");
        return 0;
    }
    ZK_FUZZ_CHECK(error.isEmpty(), "a layout both loaded and refused");
    QSize minimum = root->minimumSize();
    if (root->layout())
        minimum = minimum.expandedTo(root->layout()->totalMinimumSize());
    ZK_FUZZ_CHECK(minimum.width() <= 8192 && minimum.height() <= 8192, "root over the size limit");

    FuzzController controller;
    const platform::LayoutConnections connections =
        platform::connectLayout(root.get(), &controller);
    ZK_FUZZ_CHECK(connections.outlets >= 0 && connections.actions >= 0, "negative counts");
    if (controller.selectButton)
        ZK_FUZZ_CHECK(root->isAncestorOf(controller.selectButton) ||
                          root.get() == controller.selectButton,
                      "an outlet outside the layout");
    // Laying out and painting the tree finds what only shows at display time; turned on its
    // side, a layout that follows its root's shape re-arranges itself.
    const QSize shown = root->sizeHint().boundedTo(QSize(2000, 2000));
    root->resize(shown);
    root->grab();
    root->resize(shown.transposed().expandedTo(QSize(1, 1)));
    root->grab();
    return 0;
}

#include "fuzz_layout.moc"

/*
 * Turns a Qt Designer .ui document into widgets and wires them to a controller. loadLayout() first
 * runs validate(), a streaming XML pass that enforces size, depth and element-count limits and an
 * allowlist of widget and layout classes. It then builds the widgets with Loader while no Designer
 * plugin can load, refuses a root whose minimum size is too large, and hands the root to
 * adaptLayout(). connectLayout() is then called on that root: it fills the controller's outlet
 * properties from widgets of the same name and adds button targets from action properties.
 */
#include "platform/shell/LayoutLoader.h"

#include "platform/core/TargetAction.h"
#include "platform/shell/AdaptiveLayout.h"
#include "platform/ui/Button.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QMetaProperty>
#include <QSet>
#include <QUiLoader>
#include <QXmlStreamReader>

Q_LOGGING_CATEGORY(lcLayout, "zk.views.layout")

namespace platform {

namespace {

// loadLayoutFile() reads one byte more than this, so an oversized file reaches validate() and is
// refused rather than being cut short.
constexpr qint64 kMaxLayoutBytes = 1024 * 1024;
// Depth counts the <ui> element as 1, so the 65th nested level fails; kMaxPointSize bounds both
// pointsize and pixelsize values; kMaxRootExtent bounds the root's minimum width and height in
// pixels.
constexpr int kMaxDepth = 64;
constexpr int kMaxElements = 50000;
constexpr int kMaxPointSize = 512;
constexpr int kMaxRootExtent = 8192;

// Matched against a <widget> element's class attribute and against the text of a <customwidget>'s
// <class>; platform::Button is built by Loader itself.
const QSet<QString> &allowedWidgetClasses()
{
    static const QSet<QString> classes{
        QStringLiteral("QWidget"),     QStringLiteral("QFrame"),
        QStringLiteral("Line"),        QStringLiteral("QLabel"),
        QStringLiteral("QPushButton"), QStringLiteral("platform::Button"),
    };
    return classes;
}

const QSet<QString> &allowedLayoutClasses()
{
    static const QSet<QString> classes{
        QStringLiteral("QVBoxLayout"),
        QStringLiteral("QHBoxLayout"),
        QStringLiteral("QGridLayout"),
        QStringLiteral("QFormLayout"),
    };
    return classes;
}

// Refused at any depth below the root: these bring in actions, signal-slot connections, images,
// resource files, includes and button groups.
const QSet<QString> &refusedElements()
{
    static const QSet<QString> names{
        QStringLiteral("action"),       QStringLiteral("actiongroup"),
        QStringLiteral("addaction"),    QStringLiteral("connections"),
        QStringLiteral("connection"),   QStringLiteral("pixmap"),
        QStringLiteral("iconset"),      QStringLiteral("image"),
        QStringLiteral("images"),       QStringLiteral("resources"),
        QStringLiteral("include"),      QStringLiteral("url"),
        QStringLiteral("slots"),        QStringLiteral("designerdata"),
        QStringLiteral("buttongroups"), QStringLiteral("buttongroup"),
    };
    return names;
}

// Checks the document before QUiLoader sees it, so that only content this loader is known to
// handle reaches it.
bool validate(const QByteArray &content, QString *reason)
{
    // Checked before any parsing, on the raw byte count.
    if (content.size() > kMaxLayoutBytes) {
        *reason = QStringLiteral("document of %1 bytes is over the limit").arg(content.size());
        return false;
    }
    QXmlStreamReader xml(content);
    int depth = 0;
    int elements = 0;
    bool sawRoot = false;
    QStringList path;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // Any document type declaration or entity reference ends validation, so no entity is ever
        // expanded.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            *reason = QStringLiteral("document type declarations and entities are not accepted");
            return false;
        }
        // path mirrors the currently open elements, so path.at(size - 2) is the parent of the
        // element just opened.
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            path.removeLast();
            continue;
        }
        // Text, comments and processing instructions pass unchecked.
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        ++elements;
        const QString name = xml.name().toString();
        path.append(name);
        // The counts are raised before the check, so the 50001st element fails.
        if (depth > kMaxDepth || elements > kMaxElements) {
            *reason = QStringLiteral("document nested or sized beyond the limits");
            return false;
        }
        // Only the outermost element may be <ui>; it is not looked up in the refused list.
        if (depth == 1) {
            if (name != QLatin1String("ui")) {
                *reason = QStringLiteral("root element is <%1>, not <ui>").arg(name);
                return false;
            }
            sawRoot = true;
            continue;
        }
        if (refusedElements().contains(name)) {
            *reason = QStringLiteral("element <%1> is not accepted").arg(name);
            return false;
        }
        // A missing class attribute reads as an empty string, which neither allowlist holds, so a
        // <widget> or <layout> without a class is refused.
        const QString cls = xml.attributes().value(QLatin1String("class")).toString();
        if (name == QLatin1String("widget") && !allowedWidgetClasses().contains(cls)) {
            *reason = QStringLiteral("widget class \"%1\" is not accepted").arg(cls);
            return false;
        }
        if (name == QLatin1String("layout") && !allowedLayoutClasses().contains(cls)) {
            *reason = QStringLiteral("layout class \"%1\" is not accepted").arg(cls);
            return false;
        }
        // readElementText() consumes the closing tag too, so the EndElement branch never sees it;
        // depth and path are unwound here by hand. Example: ui, customwidgets, customwidget, class
        // gives depth 4, back to 3 afterwards.
        if (name == QLatin1String("class") && path.size() >= 2 &&
            path.at(path.size() - 2) == QLatin1String("customwidget")) {
            const QString custom = xml.readElementText().trimmed();
            --depth;
            path.removeLast();
            if (!allowedWidgetClasses().contains(custom)) {
                *reason = QStringLiteral("custom widget \"%1\" is not accepted").arg(custom);
                return false;
            }
            continue;
        }
        if (name == QLatin1String("pointsize") || name == QLatin1String("pixelsize")) {
            bool ok = false;
            // Text that is not an integer, or any value above 512, is refused; the closing tag is
            // again consumed, so depth and path are unwound below.
            const int size = xml.readElementText().trimmed().toInt(&ok);
            --depth;
            path.removeLast();
            if (!ok || size > kMaxPointSize) {
                *reason = QStringLiteral("font size out of range");
                return false;
            }
            continue;
        }
    }
    // A parse error also ends the loop, since atEnd() turns true; hasError() tells it from a
    // normal end.
    if (xml.hasError()) {
        *reason = QStringLiteral("not well-formed XML (line %1: %2)")
                      .arg(xml.lineNumber())
                      .arg(xml.errorString());
        return false;
    }
    // Reached when no start element was read at all, for example with an empty document.
    if (!sawRoot) {
        *reason = QStringLiteral("empty document");
        return false;
    }
    return true;
}

// Builds platform::Button itself, as the plain loader without plugins would not know it; every
// other class goes to QUiLoader.
class Loader : public QUiLoader
{
public:
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        if (className == QLatin1String("platform::Button")) {
            auto *b = new Button(parent);
            b->setObjectName(name);
            return b;
        }
        return QUiLoader::createWidget(className, parent, name);
    }
};

// Logs the reason once and copies it into error when the caller gave one.
bool refuse(QString *error, const QString &reason)
{
    qCWarning(lcLayout).noquote() << "layout refused:" << reason;
    if (error)
        *error = reason;
    return false;
}

} // namespace

std::unique_ptr<QWidget> loadLayout(const QByteArray &content, QString *error, QWidget *parent)
{
    QString reason;
    if (!validate(content, &reason)) {
        refuse(error, reason);
        return nullptr;
    }
    // QBuffer needs a non-const byte array, hence the copy.
    QByteArray bytes = content;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // No Designer plugins: the accepted classes are built in, and the installed plugins (one
    // pulls in Qt Quick) would cost start-up time and memory, and run code that no layout should
    // choose. QUiLoader loads every plugin it finds under the library paths in its constructor,
    // so it is built while those paths are empty.
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    Loader loader;
    QCoreApplication::setLibraryPaths(libraryPaths);
    loader.clearPluginPaths();
    // With retranslation off, texts are translated once at load and not again on a later language
    // change.
    loader.setLanguageChangeEnabled(false);
    // The root becomes a child of parent but is still owned by the returned pointer; deleting it
    // removes it from parent.
    std::unique_ptr<QWidget> root(loader.load(&buffer, parent));
    if (!root) {
        const QString why = loader.errorString();
        refuse(error, why.isEmpty() ? QStringLiteral("no widget could be built") : why);
        return nullptr;
    }
    // The larger of the root's own minimum and its layout's total minimum: a 0x0 root whose layout
    // needs 300x9000 is refused, since 9000 exceeds 8192.
    QSize minimum = root->minimumSize();
    if (root->layout())
        minimum = minimum.expandedTo(root->layout()->totalMinimumSize());
    if (minimum.width() > kMaxRootExtent || minimum.height() > kMaxRootExtent) {
        refuse(error, QStringLiteral("minimum size %1x%2 is too large")
                          .arg(minimum.width())
                          .arg(minimum.height()));
        return nullptr;
    }
    // Runs only on a root that passed every check.
    adaptLayout(root.get());
    return root;
}

std::unique_ptr<QWidget> loadLayoutFile(const QString &path, QString *error, QWidget *parent)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return nullptr;
    }
    return loadLayout(file.read(kMaxLayoutBytes + 1), error, parent);
}

LayoutConnections connectLayout(QWidget *root, QObject *controller)
{
    // With a null root or controller the result holds zero counts and no problems.
    LayoutConnections result;
    if (!root || !controller)
        return result;
    auto problem = [&result](const QString &text) {
        qCWarning(lcLayout).noquote() << text;
        result.problems.append(text);
    };

    // Outlets: QObject-pointer properties named after widgets.
    const QMetaObject *mo = controller->metaObject();
    // Starts after QObject's own properties, so objectName is never taken as an outlet.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty property = mo->property(i);
        const QMetaType type = property.metaType();
        // Only writable properties of a QObject pointer type are outlets; others are skipped
        // silently.
        if (!(type.flags() & QMetaType::PointerToQObject) || !property.isWritable())
            continue;
        const QString name = QString::fromLatin1(property.name());
        // The root matches by its own name first; findChild() searches all descendants and takes
        // the first widget of that name.
        QWidget *widget = root->objectName() == name ? root : root->findChild<QWidget *>(name);
        if (!widget)
            continue;
        // When the pointer type has no known meta-object, any widget of the right name is
        // accepted.
        const QMetaObject *wanted = type.metaObject();
        if (wanted && !widget->metaObject()->inherits(wanted)) {
            problem(QStringLiteral("outlet %1 wants a %2, the layout has a %3")
                        .arg(name, QString::fromLatin1(wanted->className()),
                             QString::fromLatin1(widget->metaObject()->className())));
            continue;
        }
        if (property.write(controller, QVariant::fromValue<QObject *>(widget)))
            ++result.outlets;
        else
            problem(QStringLiteral("outlet %1 could not be set").arg(name));
    }

    // Actions: dynamic properties naming the controller's methods per control event.
    static const struct
    {
        const char *property;
        Button::ControlEvent event;
    } kEvents[] = {
        {"actionTouchDown", Button::TouchDown},
        {"actionTouchUpInside", Button::TouchUpInside},
        {"actionTouchEnd", Button::TouchEnd},
    };
    // The root is added in front, so action properties on the root itself are also read.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        for (const auto &entry : kEvents) {
            const QVariant value = widget->property(entry.property);
            // An invalid value means the widget has no such dynamic property.
            if (!value.isValid())
                continue;
            auto *button = qobject_cast<Button *>(widget);
            if (!button) {
                problem(QStringLiteral("%1 of %2: only a platform::Button sends actions")
                            .arg(QString::fromLatin1(entry.property), widget->objectName()));
                continue;
            }
            // A comma-separated list with empty items skipped: "tap,,flash" adds two targets.
            const QStringList names = value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &n : names) {
                const QByteArray action = bareActionName(n.toUtf8());
                // A false return is reported as the controller's class having no such action; the
                // remaining names are still tried.
                if (button->addTarget(controller, action, entry.event))
                    ++result.actions;
                else
                    problem(QStringLiteral("%1 of %2: %3 has no action %4")
                                .arg(QString::fromLatin1(entry.property), widget->objectName(),
                                     QString::fromLatin1(mo->className()),
                                     QString::fromUtf8(action)));
            }
        }
    }
    // Counts of connected outlets and actions, plus every problem text, each also logged.
    return result;
}

QString layoutControllerClass(const QWidget *root)
{
    // A null root, or a root without the property, gives an empty string.
    return root ? root->property("viewController").toString() : QString();
}

} // namespace platform

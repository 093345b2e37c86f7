#include "remote/ViewController.h"

#include "platform/core/Bundle.h"
#include "platform/core/RepeatingTimer.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/TextField.h"

#include <QCoreApplication>

using platform::AlertAction;
using platform::AlertController;
using platform::LongPressGestureRecognizer;
using platform::RepeatingTimer;
using platform::TextField;

namespace {

// Shown in place of a missing value in the OS version and app version labels.
const QString kMissing = QStringLiteral("(null)");

// Shown in the API and OS version labels for a server given by its address. The screen's own
// texts are in the user's language where the application has a translation.
QString unknownValue()
{
    return QCoreApplication::translate("ViewController", "unknown");
}

QString formatted(const DeviceDictionary &device, const QString &key)
{
    return device.contains(key) ? device.value(key) : kMissing;
}

ViewController::DeviceControllerFactory &deviceControllerFactory()
{
    static ViewController::DeviceControllerFactory factory;
    return factory;
}

// What a screen reader says for a display: its caption and what it shows ("Server address:
// 10.0.0.5:8080"). The caption is the accessible name the layout gave the widget, kept aside the
// first time.
void describeForScreenReaders(QWidget *widget, const QString &value)
{
    if (!widget)
        return;
    static const char kCaption[] = "zkAccessibleCaption";
    QVariant caption = widget->property(kCaption);
    if (!caption.isValid()) {
        caption = widget->accessibleName();
        widget->setProperty(kCaption, caption);
    }
    const QString c = caption.toString();
    //: What a screen reader says for a display that shows nothing.
    const QString shown =
        value.isEmpty() ? QCoreApplication::translate("ViewController", "none") : value;
    //: A display for screen readers: its caption, then what it shows ("Server address: 10.0.0.5").
    widget->setAccessibleName(
        c.isEmpty() ? shown
                    : QCoreApplication::translate("ViewController", "%1: %2").arg(c, shown));
}

void showText(QLabel *label, const QString &text)
{
    if (!label)
        return;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    describeForScreenReaders(label, text);
}

} // namespace

ViewController::ViewController(QObject *parent) : platform::ScreenController(parent) {}

ViewController::~ViewController()
{
    if (repeatingTimer)
        repeatingTimer->invalidate();
}

void ViewController::viewDidLoad()
{
    platform::ScreenController::viewDidLoad();
    loadGesture();

    // Created and given its delegate in the same turn of the loop: no delivery can come before.
    const DeviceControllerFactory &factory = deviceControllerFactory();
    _deviceController = factory ? factory(this) : new ATVDeviceController(this);
    _deviceController->setDelegate(this);

    // Until discovery delivers, the displays say what the layout shows.
    if (_selectedATV)
        describeForScreenReaders(_selectedATV, _selectedATV->title());
    for (QLabel *label : {_ipAddressLabel.data(), _apiVLabel.data(), _iosVLabel.data()}) {
        if (label)
            describeForScreenReaders(label, label->text());
    }

    const QVariantMap info = platform::Bundle::mainBundle().infoDictionary();
    const QVariant shortVersion = info.value(QStringLiteral("CFBundleShortVersionString"));
    const QVariant build = info.value(QStringLiteral("CFBundleVersion"));
    showText(_zkVersion, QStringLiteral("%1v%2").arg(
                             shortVersion.isValid() ? shortVersion.toString() : kMissing,
                             build.isValid() ? build.toString() : kMissing));
}

void ViewController::setDeviceControllerFactory(DeviceControllerFactory factory)
{
    deviceControllerFactory() = std::move(factory);
}

void ViewController::didReceiveMemoryWarning()
{
    platform::ScreenController::didReceiveMemoryWarning();
}

void ViewController::loadGesture()
{
    auto *recognizer = new LongPressGestureRecognizer(this, "choose:");
    recognizer->setMinimumPressDuration(0.5);
    if (_selectButton)
        _selectButton->addGestureRecognizer(recognizer);
    else
        delete recognizer; // no button to carry it
}

void ViewController::upAction(QObject *)
{
    startRepeatTimerWithAction(QStringLiteral("remoteCommand=up"));
}

void ViewController::downAction(QObject *)
{
    startRepeatTimerWithAction(QStringLiteral("remoteCommand=down"));
}

void ViewController::leftAction(QObject *)
{
    startRepeatTimerWithAction(QStringLiteral("remoteCommand=left"));
}

void ViewController::rightAction(QObject *)
{
    startRepeatTimerWithAction(QStringLiteral("remoteCommand=right"));
}

void ViewController::startRepeatTimerWithAction(const QString &commandPath)
{
    sendNavCommand(commandPath);
    repeatingCommand = commandPath;
    // A second arrow pressed while one is held takes over: its timer replaces the first, which
    // is stopped so that it cannot send on unseen.
    if (repeatingTimer) {
        repeatingTimer->invalidate();
        repeatingTimer->deleteLater();
    }
    repeatingTimer = RepeatingTimer::scheduledTimer(
        0.1, this, [this](RepeatingTimer *timer) { repeatAction(timer); }, true, this);
}

void ViewController::repeatAction(QObject *)
{
    if (!repeatingCommand.isEmpty())
        sendNavCommand(repeatingCommand);
}

void ViewController::touchUp(QObject *)
{
    if (repeatingTimer && repeatingTimer->isValid()) {
        repeatingTimer->invalidate();
        repeatingTimer->deleteLater();
        repeatingTimer = nullptr;
        repeatingCommand.clear();
    }
}

void ViewController::choose(QObject *sender)
{
    auto *recognizer = qobject_cast<LongPressGestureRecognizer *>(sender);
    if (!recognizer || recognizer->state() != LongPressGestureRecognizer::Began)
        return;
    sendNavCommand(QStringLiteral("remoteCommand=selecth"));
    cancelNextAction = true;
}

void ViewController::selectAction(QObject *)
{
    if (cancelNextAction) {
        cancelNextAction = false;
        return;
    }
    sendNavCommand(QStringLiteral("remoteCommand=select"));
}

void ViewController::menuAction(QObject *)
{
    sendNavCommand(QStringLiteral("remoteCommand=menu"));
}

void ViewController::playAction(QObject *)
{
    sendNavCommand(QStringLiteral("remoteCommand=play"));
}

void ViewController::enterTextAction(QObject *)
{
    std::unique_ptr<AlertController> alert = AlertController::alertControllerWithTitle(
        QCoreApplication::translate("ViewController", "Enter text"), QString(),
        AlertController::Alert);
    // Not owning: the dialog lives until its action's handler has returned.
    AlertController *dialog = alert.get();
    QPointer<ViewController> self(this);
    // The handler runs right away, inside this call, so it may take the dialog out of `alert`.
    dialog->addTextFieldWithConfigurationHandler([self, dialog, &alert](TextField *field) {
        field->setReturnKeyType(Qt::EnterKeyDone);
        dialog->addAction(AlertAction::actionWithTitle(
            QCoreApplication::translate("ViewController", "Done"), AlertAction::Default,
            [self, dialog](const AlertAction &) {
                if (!self)
                    return;
                const QString text = dialog->textFields().value(0)->text();
                self->sendNavCommand(CommandProtocol::enterTextCommand(text));
            }));
        if (self)
            self->showViewController(std::move(alert), nullptr);
    });
}

void ViewController::connectByAddressAction(QObject *)
{
    std::unique_ptr<AlertController> alert = AlertController::alertControllerWithTitle(
        QCoreApplication::translate("ViewController", "Connect by address"), QString(),
        AlertController::Alert);
    AlertController *dialog = alert.get(); // lives until an action's handler has returned
    dialog->addTextFieldWithConfigurationHandler([](TextField *field) {
        field->setReturnKeyType(Qt::EnterKeyGo);
        field->setPlaceholderText(QStringLiteral("192.168.1.20:8080"));
        // Not the URL layout of an on-screen keyboard: some have no "[" or "%" for IPv6.
        field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    });
    // The check parses the text and keeps the address for the handler, which runs once the
    // dialog has closed.
    auto chosen = std::make_shared<std::optional<ServerAddress>>();
    QPointer<ViewController> self(this);
    dialog->addAction(AlertAction::actionWithTitle(
        QCoreApplication::translate("ViewController", "Connect"), AlertAction::Default,
        [dialog, chosen](const AlertAction &) {
            QString whyNot;
            *chosen = ServerAddress::parse(dialog->textFields().value(0)->text(), &whyNot);
            if (!*chosen) // a sentence of its own under the field
                dialog->setMessageForTextField(0, whyNot.left(1).toUpper() + whyNot.mid(1) +
                                                      QLatin1Char('.'));
            return chosen->has_value();
        },
        [self, chosen](const AlertAction &) {
            if (self && *chosen)
                self->connectToAddress(**chosen);
        }));
    dialog->addAction(AlertAction::actionWithTitle(
        QCoreApplication::translate("ViewController", "Cancel"), AlertAction::Cancel, {}));
    showViewController(std::move(alert), nullptr);
}

void ViewController::connectToAddress(const ServerAddress &address)
{
    const QString fullIP = address.fullIP();
    platform::UserDefaults::standardUserDefaults().setObject(fullIP, storedHostKey());
    if (_selectedATV) {
        _selectedATV->setTitle(fullIP, platform::Button::Normal);
        describeForScreenReaders(_selectedATV, fullIP);
    }
    showText(_ipAddressLabel, fullIP);
    showText(_apiVLabel, unknownValue());
    showText(_iosVLabel, unknownValue());
}

void ViewController::selectDeviceAtIndex(qint64 index)
{
    if (index < 0 || index >= _services.size())
        return;
    const DeviceDictionary device = _services.at(index);
    const QString fullIP = device.value(QStringLiteral("fullIP"));
    // A device without an address cannot be the target of a command: it is ignored like an index
    // outside the list, so that the screen never shows a server other than the one commands go
    // to.
    if (!device.contains(QStringLiteral("fullIP")))
        return;

    // Every delivery selects the first server again; the preferences file (an atomic write with
    // two fdatasync calls) is written only when the stored host really changes.
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("appleTVHost");
    if (defaults.stringForKey(key) != fullIP)
        defaults.setObject(fullIP, key);
    if (_selectedATV) {
        _selectedATV->setTitle(device.value(QStringLiteral("hostname")), platform::Button::Normal);
        describeForScreenReaders(_selectedATV, device.value(QStringLiteral("hostname")));
    }
    showText(_ipAddressLabel, fullIP);
    showText(_apiVLabel, device.value(QStringLiteral("apiversion")));
    showText(_iosVLabel,
             QStringLiteral("%1 (%2)").arg(formatted(device, QStringLiteral("osversion")),
                                           formatted(device, QStringLiteral("osbuild"))));
}

void ViewController::servicesFound(const DeviceList &services)
{
    _services = services;
    selectDeviceAtIndex(0);
}

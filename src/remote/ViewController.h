#pragma once

#include "discovery/ATVDeviceController.h"
#include "menu/QzMenuItem.h"
#include "platform/shell/ScreenController.h"
#include "platform/ui/Button.h"
#include "remote/CommandProtocol.h"
#include "remote/ServerAddress.h"

#include <QLabel>
#include <QPointer>
#include <QString>

#include <functional>

namespace platform {
class RepeatingTimer;
}

// The remote screen: arrow buttons with hold-to-repeat, select with a long press, menu, play,
// text entry and the server button, plus the labels that describe the chosen server and the
// application's version. It owns the device discovery and stores the chosen server under the
// preference "appleTVHost"; every press becomes one command of the command protocol it inherits.
//
// Created by the application machinery from the screen layout, which connects the outlets (weak:
// the view owns the controls; an outlet the layout leaves out, or whose control is gone, reads
// as null and its updates are skipped) and the actions. Main thread only; every send blocks until
// its exchange has ended (at most 2.0 s), so touches and timer firings wait meanwhile.
//
// Text that comes from the network (host names, addresses, TXT values) is always shown as plain
// text: never as rich text, and "&" never becomes a mnemonic.
//
// For screen readers every display carries its caption and what it shows in its accessible name,
// kept current on every selection: the caption is the accessible name the layout gives it
// ("Server" for the server button, "Server address", "API version", "OS version",
// "App version"), followed by ": " and the text shown ("Server: living-room.local").
class ViewController : public platform::ScreenController,
                       public CommandProtocol,
                       public ATVDeviceControllerDelegate
{
    Q_OBJECT
    Q_INTERFACES(ATVDeviceControllerDelegate)
    Q_PROPERTY(platform::Button *selectedATV READ selectedATV WRITE setSelectedATV)
    Q_PROPERTY(QLabel *ipAddressLabel READ ipAddressLabel WRITE setIpAddressLabel)
    Q_PROPERTY(QLabel *apiVLabel READ apiVLabel WRITE setApiVLabel)
    Q_PROPERTY(QLabel *iosVLabel READ iosVLabel WRITE setIosVLabel)
    Q_PROPERTY(QLabel *zkVersion READ zkVersion WRITE setZkVersion)
    Q_PROPERTY(platform::Button *selectButton READ selectButton WRITE setSelectButton)

public:
    Q_INVOKABLE explicit ViewController(QObject *parent = nullptr);
    ~ViewController() override;

    // Start-up, once the view is loaded: long-press recogniser on selectButton, discovery (with
    // this controller as its delegate, in the same turn of the loop), the version label.
    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;

    // Installs the 0.5 s long-press recogniser (action choose) on selectButton.
    void loadGesture();
    // Sends the command once, then repeats it every 0.1 s (first repeat 0.1 s after the first
    // exchange ended) until touchUp(). A repeat already running is stopped and replaced.
    void startRepeatTimerWithAction(const QString &commandPath);
    // Makes the device at index the chosen server: stores its "fullIP" under "appleTVHost" (the
    // preferences file is written only when the stored value differs), then shows its host name,
    // address, API version and "osversion (osbuild)", also when nothing changed. An index outside
    // services(), and a device without "fullIP", are ignored: the previous selection, stored
    // host and displays stay.
    void selectDeviceAtIndex(qint64 index);
    // Discovery's delivery: stores the list and selects its first device. An empty list is
    // stored and keeps the previous selection.
    void servicesFound(const DeviceList &services) override;
    // Makes a typed address the chosen server, for a network where discovery finds nothing:
    // stores its "address:port" under "appleTVHost" (the next press goes there) and shows it on
    // the server button and the address label; the API and OS labels say "unknown". services()
    // is left as it is, so a later delivery selects the first server found, as always.
    void connectToAddress(const ServerAddress &address);

    // How viewDidLoad() makes the discovery controller. By default on the system's DNS-SD daemon;
    // tests hand in one on a scripted browser. An empty function restores the default.
    using DeviceControllerFactory = std::function<ATVDeviceController *(QObject *parent)>;
    static void setDeviceControllerFactory(DeviceControllerFactory factory);

    DeviceList services() const { return _services; }
    void setServices(const DeviceList &services) { _services = services; }
    ATVDeviceController *deviceController() const { return _deviceController; }

    platform::Button *selectedATV() const { return _selectedATV; }
    void setSelectedATV(platform::Button *button) { _selectedATV = button; }
    QLabel *ipAddressLabel() const { return _ipAddressLabel; }
    void setIpAddressLabel(QLabel *label) { _ipAddressLabel = label; }
    QLabel *apiVLabel() const { return _apiVLabel; }
    void setApiVLabel(QLabel *label) { _apiVLabel = label; }
    QLabel *iosVLabel() const { return _iosVLabel; }
    void setIosVLabel(QLabel *label) { _iosVLabel = label; }
    QLabel *zkVersion() const { return _zkVersion; }
    void setZkVersion(QLabel *label) { _zkVersion = label; }
    platform::Button *selectButton() const { return _selectButton; }
    void setSelectButton(platform::Button *button) { _selectButton = button; }

public Q_SLOTS:
    void upAction(QObject *sender);
    void downAction(QObject *sender);
    void leftAction(QObject *sender);
    void rightAction(QObject *sender);
    // Stops the repeat; the argument is not consulted.
    void touchUp(QObject *sender);
    // Sends "remoteCommand=select", unless it is the first call after a long press.
    void selectAction(QObject *sender);
    void menuAction(QObject *sender);
    void playAction(QObject *sender);
    // Opens the "Enter text" dialog; its "Done" sends "enterText=<escaped text>".
    void enterTextAction(QObject *sender);
    // Opens the "Connect by address" dialog: one field for ADDRESS[:PORT] (the forms of
    // ServerAddress), "Connect" (also Return) and "Cancel" (also Escape). Connect with text that
    // is not an address keeps the dialog open and says what is wrong under the field, storing
    // nothing; with an address it closes and connectToAddress() follows.
    void connectByAddressAction(QObject *sender);
    // The server menu: logs "service: <device>" for every device of services(), then shows one
    // entry per device (title: its "hostname", index: its position), anchored at the sender's
    // rectangle in view() (the server button's when the sender is no control of this screen).
    // An empty list opens an empty menu all the same.
    void atvButtonSelected(QObject *sender);
    // The long-press recogniser's action: on state Began sends "remoteCommand=selecth" and
    // swallows the next selectAction().
    void choose(QObject *recognizer);
    // The repeat timer's action.
    void repeatAction(QObject *timer);
    // The server menu entries' action: selectDeviceAtIndex(item->index()), so an index that a
    // delivery has meanwhile left outside services() changes nothing. Null is ignored.
    void menuItemAction(QzMenuItem *item);

private:
    QString repeatingCommand;
    QPointer<platform::RepeatingTimer> repeatingTimer; // owned (child of this controller)
    bool cancelNextAction = false;

    DeviceList _services;
    QPointer<platform::Button> _selectedATV;
    QPointer<QLabel> _ipAddressLabel;
    QPointer<QLabel> _apiVLabel;
    QPointer<QLabel> _iosVLabel;
    QPointer<QLabel> _zkVersion;
    QPointer<platform::Button> _selectButton;
    ATVDeviceController *_deviceController = nullptr; // owned (child of this controller)
};

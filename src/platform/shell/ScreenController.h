#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace platform {

class AlertController;

// The controller of one screen: the base of an application's screen controllers.
//
// The application machinery creates it from the class that the screen layout names, sets its
// view (the layout's root widget, owned by the window), connects its outlets and the layout's
// actions, then calls viewDidLoad() once. A controller is owned by its window.
// Main thread only.
class ScreenController : public QObject
{
    Q_OBJECT
public:
    explicit ScreenController(QObject *parent = nullptr);
    ~ScreenController() override;

    // The screen's root view; empty until the machinery sets it, and again once it is gone.
    QWidget *view() const { return m_view; }
    void setView(QWidget *view) { m_view = view; }
    bool isViewLoaded() const { return m_view != nullptr; }

    // Called once after the view is set and the layout is connected. Subclasses call the base.
    virtual void viewDidLoad();
    // Called when the system asks the application to free memory. Subclasses call the base.
    virtual void didReceiveMemoryWarning();

    // Presents a dialog modally over this screen's view, which takes it over (see
    // AlertController: it deletes itself once an action is chosen). When the view is gone the
    // dialog is not shown and is deleted on the next pass of the event loop.
    void showViewController(std::unique_ptr<AlertController> controller, QObject *sender = nullptr);
    // The dialog shown now, or null; not owned.
    AlertController *presentedViewController() const;

private:
    QPointer<QWidget> m_view;
    QPointer<AlertController> m_presented;
};

} // namespace platform

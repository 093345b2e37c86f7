#pragma once
// An observer for the notification center that records the names of the notices it hears.

#include "platform/core/NotificationCenter.h"

#include <QObject>
#include <QStringList>

namespace zktest {

class NotificationRecorder : public QObject
{
public:
    QStringList heard;
    void hear(const platform::Notification &notification) { heard << notification.name; }
};

} // namespace zktest

# Controls, gestures, dialogs, layout loading, application machinery, notifications.
target_sources(platform PRIVATE
    NotificationCenter.h NotificationCenter.cpp
    OrientationNotifier.h OrientationNotifier.cpp)

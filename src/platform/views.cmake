# Controls, gestures, dialogs, layout loading, application machinery, notifications.
target_link_libraries(platform PUBLIC Qt6::UiTools)
target_sources(platform PRIVATE
    Application.h Application.cpp
    ApplicationDelegate.h
    AlertController.h AlertController.cpp
    Button.h Button.cpp
    ClassRegistry.h ClassRegistry.cpp
    LayoutLoader.h LayoutLoader.cpp
    LongPressGestureRecognizer.h LongPressGestureRecognizer.cpp
    ScreenController.h ScreenController.cpp
    TargetAction.h TargetAction.cpp
    Window.h Window.cpp
    NotificationCenter.h NotificationCenter.cpp
    OrientationNotifier.h OrientationNotifier.cpp
)

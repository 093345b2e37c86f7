# Run loop and timer, preferences, bundle information, the system log and HTTP on libcurl.
target_sources(platform PRIVATE
    SystemLog.h SystemLog.cpp
    RepeatingTimer.h RepeatingTimer.cpp
    UserDefaults.h UserDefaults.cpp
    Bundle.h Bundle.cpp
    HttpClient.h HttpClient.cpp HttpClientCurl.cpp)

# The bundle information is generated at configure time from the project version and the build
# number, and compiled into the library's resources.
set(ZK_BUNDLE_NAME "Zelkoran Remote")
configure_file(${CMAKE_CURRENT_LIST_DIR}/Info.json.in
    ${CMAKE_CURRENT_BINARY_DIR}/bundle/Info.json @ONLY)
qt_add_resources(platform platform_bundle
    PREFIX "/"
    BASE ${CMAKE_CURRENT_BINARY_DIR}
    FILES ${CMAKE_CURRENT_BINARY_DIR}/bundle/Info.json)

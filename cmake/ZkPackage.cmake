# The Debian package of the app (CPack's DEB generator): `bash scripts/package` builds it from
# what the install rules install. Shared-library dependencies are computed by dpkg-shlibdeps.
set(ZK_PACKAGE_MAINTAINER "The Zelkoran Remote developers <remote@zelkoran.org>"
    CACHE STRING "Maintainer of the Debian package (name <address>)")

# The copyright and the changelog go where Debian's tools look for them (also in a plain
# `cmake --install`, where they are the licence and the release notes); the changelog is
# compressed as the manual pages are.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(ZK_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${ZK_CHANGELOG_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${ZK_CHANGELOG_GZ}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
    VERBATIM)
add_custom_target(zk_changelog ALL DEPENDS ${ZK_CHANGELOG_GZ})
install(FILES ${ZK_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelkoran-remote)
set(CPACK_PACKAGE_VENDOR "The Zelkoran Remote developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remote control for TV boxes running the Zelkoran server")
# The long description, wrapped as Debian's control files want it (lines of at most 80
# characters; an empty line separates paragraphs).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Zelkoran Remote turns a Linux phone or desktop into the remote control of a"
    "TV box that runs the Zelkoran server. It finds the servers on the local"
    "network by DNS-SD, remembers the chosen one, and sends every press of its"
    "direction pad, OK, Menu and Play buttons, and text typed for the TV,"
    "straight to it."
    ""
    "It runs on X11 and on Wayland, phone shells included, and is used by touch,"
    "pointer or keyboard. The command-line tool zelkoran-cli lists the servers,"
    "chooses one and sends commands, for scripts and home automation.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZkPackageStrip.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is opened at the first request (src/platform/http/LibCurlLoader.cpp), so
# dpkg-shlibdeps does not see it: its package is named here, at the release whose options the
# client sets (CURLOPT_PROTOCOLS_STR came with 7.85).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
# Discovery needs the system's avahi-daemon; Wayland sessions (every Linux phone) need Qt's
# Wayland platform. Neither is needed to start the app or to send to a stored server on X11.
# The app's own translations are in its executable; Qt's translations give the texts of Qt's
# widgets (a text field's context menu) in the same language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "avahi-daemon, qt6-wayland, qt6-translations-l10n")
include(CPack)

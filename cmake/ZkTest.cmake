# The tests check the app's texts in English, the language they are written in: every test runs
# with LANGUAGE=en, which the app reads before any other locale variable (a test of another
# language sets its own).
set(ZK_TEST_LANGUAGE "LANGUAGE=en")

# zk_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>]
#             [LAN <harness options...>])
#
# One QtTest executable registered with ctest. Widget tests run on the offscreen platform unless
# the environment already chose one (the Xvfb end-to-end tests do). With LAN, the test runs on the
# phone host of the private-LAN harness: scripts/lan <harness options> -- <test> (LAN with no
# options: the harness's defaults).
function(zk_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;LAN" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    if(DEFINED ARG_LAN OR "LAN" IN_LIST ARGN)
        add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/lan ${ARG_LAN} -- $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${ZK_TEST_LANGUAGE};QT_QPA_PLATFORM=offscreen;ZK_BUILD_DIR=${CMAKE_BINARY_DIR};ZK_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

# zk_add_e2e_test(<name> SCRIPT <driver.py> TV <n> [TV_ARGS <args...>] [TIMEOUT <s>])
#
# One end-to-end driver (a Python program using tests/support/e2e.py) registered with ctest as
# <name>, label lan: it runs on the phone host of the private-LAN harness with <n> tv hosts, each
# running scripts/tv-server (with TV_ARGS after the host's number: --unannounced), and leaves its
# screenshot in the build directory as <name>.png.
function(zk_add_e2e_test name)
    cmake_parse_arguments(ARG "" "SCRIPT;TV;TIMEOUT" "TV_ARGS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 180)
    endif()
    list(JOIN ARG_TV_ARGS " " tv_args)
    add_test(NAME ${name}
        COMMAND ${CMAKE_SOURCE_DIR}/scripts/lan --tv ${ARG_TV}
                --tv-cmd "${CMAKE_SOURCE_DIR}/scripts/tv-server {i} ${tv_args}"
                -- ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SCRIPT} --shot ${CMAKE_BINARY_DIR}/${name}.png)
    # The driver gives up 30 s before ctest would kill it, saying where it was.
    math(EXPR driver_limit "${ARG_TIMEOUT} - 30")
    set_tests_properties(${name} PROPERTIES LABELS lan TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${ZK_TEST_LANGUAGE};ZK_BUILD_DIR=${CMAKE_BINARY_DIR};ZK_E2E_TIME_LIMIT=${driver_limit}")
endfunction()

# zk_add_long_run(<name> TEST <test target> FUNCTIONS <test functions...> TIMEOUT <s>
#                 [LAN <harness options...>] [LABELS <labels...>])
#
# A long run of test functions of an existing QtTest executable, registered as <name> with the
# label "long" (left out of the default test preset; `scripts/test --long` runs them). It runs
# with ZK_LONG_RUN=1, which the test reads to pick its long size, and with QtTest's per-function
# watchdog (QTEST_FUNCTION_TIMEOUT) set a minute short of the ctest TIMEOUT, so that a run that
# hangs is reported by QtTest with its function's name before ctest ends it.
function(zk_add_long_run name)
    cmake_parse_arguments(ARG "" "TEST;TIMEOUT" "FUNCTIONS;LAN;LABELS" ${ARGN})
    if(DEFINED ARG_LAN OR "LAN" IN_LIST ARGN)
        add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/lan ${ARG_LAN} --
                 $<TARGET_FILE:${ARG_TEST}> ${ARG_FUNCTIONS})
    else()
        add_test(NAME ${name} COMMAND ${ARG_TEST} ${ARG_FUNCTIONS})
    endif()
    math(EXPR watchdog_ms "(${ARG_TIMEOUT} - 60) * 1000")
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "long;${ARG_LABELS}"
        ENVIRONMENT "${ZK_TEST_LANGUAGE};QT_QPA_PLATFORM=offscreen;ZK_BUILD_DIR=${CMAKE_BINARY_DIR};ZK_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZK_LONG_RUN=1;QTEST_FUNCTION_TIMEOUT=${watchdog_ms}")
endfunction()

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
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZK_BUILD_DIR=${CMAKE_BINARY_DIR};ZK_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

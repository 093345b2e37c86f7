# Install locations beyond GNUInstallDirs (included at the top): the documentation folder is
# named after the package rather than the CMake project (unless the one who configures names
# another).
if(CMAKE_INSTALL_DOCDIR STREQUAL "${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME}")
    set(CMAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/zelkoran-remote")
endif()

# zk_install_man_page(<page.N> [COMPONENT <component>])
#
# Installs a manual page (roff source, in the source folder or generated in the build folder;
# section N from its file name) to MANDIR/manN/, compressed with gzip -9n at build time as
# Debian's policy asks (no name or time stamp in the header).
function(zk_install_man_page page)
    cmake_parse_arguments(ARG "" "COMPONENT" "" ${ARGN})
    get_filename_component(source ${page} ABSOLUTE)
    get_filename_component(name ${page} NAME)
    string(REGEX MATCH "[0-9]$" section ${name})
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
        COMMAND gzip -9n -c ${source} > ${compressed}
        DEPENDS ${source}
        COMMENT "Compressing the manual page ${name}"
        VERBATIM)
    string(MAKE_C_IDENTIFIER "man_${name}" target)
    add_custom_target(${target} ALL DEPENDS ${compressed})
    if(ARG_COMPONENT)
        install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
            COMPONENT ${ARG_COMPONENT})
    else()
        install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    endif()
endfunction()

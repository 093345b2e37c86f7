# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged files before they are packed: removes the
# compiler's identification (.comment) from the programs, as Debian's own packaging does
# (dh_strip); lintian reports a program that still has it. The staging directory is
# CPACK_TEMPORARY_INSTALL_DIRECTORY.
file(GLOB_RECURSE zk_staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(zk_file IN LISTS zk_staged)
    if(IS_SYMLINK "${zk_file}")
        continue()
    endif()
    file(READ "${zk_file}" zk_magic LIMIT 4 HEX)
    if(NOT zk_magic STREQUAL "7f454c46") # ELF
        continue()
    endif()
    execute_process(COMMAND objcopy --remove-section=.comment "${zk_file}"
        RESULT_VARIABLE zk_result)
    if(NOT zk_result EQUAL 0)
        message(FATAL_ERROR "objcopy could not remove .comment from ${zk_file}")
    endif()
endforeach()

# zk_add_library(<name> [SOURCES <files...>] [INTERNAL_HEADERS <headers...>])
#
# A static library zk_<name> with the alias Zelkoran::<name>, made of SOURCES (its .cpp files and
# public headers) and INTERNAL_HEADERS (headers only its own sources and its white-box tests use).
#
# Include boundaries: a target sees the headers of exactly the libraries it links. The public
# headers are staged as links in the build tree under include/zk_<name>/<path below src/>, and that
# folder is the library's only public include directory; the include path of a header is its path
# below src/ ("platform/core/SystemLog.h", "menu/QzMenu.h"). Internal headers are staged the same
# way under include/zk_<name>-internal, seen by the library itself and by targets that link
# zk_<name>_internal (white-box tests).
function(zk_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;INTERNAL_HEADERS" ${ARGN})
    set(target zk_${name})
    add_library(${target} STATIC ${ARG_SOURCES} ${ARG_INTERNAL_HEADERS})
    add_library(Zelkoran::${name} ALIAS ${target})

    set(public_root ${CMAKE_BINARY_DIR}/include/${target})
    file(REMOVE_RECURSE ${public_root} ${public_root}-internal)
    set(public_headers ${ARG_SOURCES})
    list(FILTER public_headers INCLUDE REGEX "\\.h$")
    _zk_stage_headers(${public_root} ${public_headers})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${public_root}>)

    if(ARG_INTERNAL_HEADERS)
        set(internal_root ${CMAKE_BINARY_DIR}/include/${target}-internal)
        _zk_stage_headers(${internal_root} ${ARG_INTERNAL_HEADERS})
        target_include_directories(${target} PRIVATE $<BUILD_INTERFACE:${internal_root}>)
        add_library(${target}_internal INTERFACE)
        target_include_directories(${target}_internal INTERFACE $<BUILD_INTERFACE:${internal_root}>)
        target_link_libraries(${target}_internal INTERFACE ${target})
        add_library(Zelkoran::${name}_internal ALIAS ${target}_internal)
    endif()
endfunction()

# Links each header (relative to the calling folder) into <root>/<its path below src/>.
function(_zk_stage_headers root)
    foreach(header IN LISTS ARGN)
        get_filename_component(absolute ${header} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        file(RELATIVE_PATH below_src ${CMAKE_SOURCE_DIR}/src ${absolute})
        if(below_src MATCHES "^\\.\\.")
            message(FATAL_ERROR "zk_add_library: ${absolute} is not below src/")
        endif()
        get_filename_component(folder ${root}/${below_src} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(CREATE_LINK ${absolute} ${root}/${below_src} SYMBOLIC)
    endforeach()
endfunction()

# ambrik_public_headers(target prefix [header...]): makes the target's own headers, and only
# those, reachable as "<prefix>/Name.h" by the target and what links it. Each target gets an
# include folder of its own, with links to its headers, so a floor can include only what it
# links: a header of a floor it does not stand on is simply not found.
# Without a list of headers, every header of the current source folder is taken (found again
# at build time, so a new header needs no edit here).
function(ambrik_public_headers target prefix)
    if(ARGN)
        list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE headers)
    else()
        file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    endif()
    set(root ${CMAKE_CURRENT_BINARY_DIR}/public/${target})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${prefix})
    foreach(header IN LISTS headers)
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${header} ${root}/${prefix}/${name} SYMBOLIC)
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL INTERFACE_LIBRARY)
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()

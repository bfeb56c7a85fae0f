include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

# The library of one source folder, compiled against an include tree that holds only the
# folders it may see (symbolic links under the build directory).
function(resview_layer_library layer)
    set(tree ${CMAKE_BINARY_DIR}/layers/${layer})
    file(MAKE_DIRECTORY ${tree})
    foreach(seen IN LISTS RESVIEW_SEES_${layer})
        if(NOT EXISTS ${tree}/${seen})
            file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${seen} ${tree}/${seen} SYMBOLIC)
        endif()
    endforeach()
    target_include_directories(resview_${layer} PRIVATE ${tree})
    # no interface include: each folder above reaches it through its own tree
endfunction()

# The program's main, the tests, benchmarks and fuzz targets see every folder.
function(resview_sees_all target)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
endfunction()

# cmake -DSOURCE_DIR=... -P check_layers.cmake: fails when a file under SOURCE_DIR/src includes
# a header of a folder its layer may not see (cmake/layers.cmake). The build refuses such an
# include in what it compiles; this check covers every header as well.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()
set(faults "")
foreach(layer IN LISTS RESVIEW_LAYERS)
    file(GLOB files ${SOURCE_DIR}/src/${layer}/*.h ${SOURCE_DIR}/src/${layer}/*.cpp
         ${SOURCE_DIR}/src/${layer}/*.c)
    foreach(file IN LISTS files)
        file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/.*$" "\\1" folder "${line}")
            if(NOT folder IN_LIST RESVIEW_LAYERS)
                continue()  # not one of ours
            endif()
            if(NOT folder IN_LIST RESVIEW_SEES_${layer})
                file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
                string(APPEND faults "  ${shown}: ${line} (${layer} may see: "
                       "${RESVIEW_SEES_${layer}})\n")
            endif()
        endforeach()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Includes that reach up a layer:\n${faults}")
endif()
message(STATUS "every include stays within its layer")

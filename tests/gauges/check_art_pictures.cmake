# Runs the drawing program of the sample gauges into a fresh folder and
# compares every picture it draws with the committed one, byte for byte.
# Fails listing the pictures that differ, that are missing from the
# repository, and that the repository holds but the program no longer draws.
#
#   cmake -DPROGRAM=gauge-art -DCOMMITTED=data/gauges -DFRESH=folder
#         -P check_art_pictures.cmake
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/../compare_files.cmake)
file(REMOVE_RECURSE "${FRESH}")
file(MAKE_DIRECTORY "${FRESH}")
execute_process(COMMAND ${PROGRAM} ${FRESH} RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} failed (${code}): ${err}")
endif()

file(GLOB_RECURSE drawn RELATIVE "${FRESH}" "${FRESH}/*.bmp")
file(GLOB_RECURSE committed RELATIVE "${COMMITTED}" "${COMMITTED}/*.bmp")
if(NOT drawn)
    message(FATAL_ERROR "${PROGRAM} drew no picture")
endif()
set(problems "")
orv_compare_files("${FRESH}" drawn "${COMMITTED}" committed "" "no longer drawn: " problems)
list(LENGTH drawn count)
if(problems)
    message(FATAL_ERROR "The committed sample-gauge pictures are not what gauge-art draws; "
                        "run scripts/draw-sample-gauges and commit the pictures:${problems}")
endif()
message("${count} pictures are as gauge-art draws them")

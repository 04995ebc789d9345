# Runs the drawing program of the sample gauges into a fresh folder and
# compares every picture it draws with the committed one, byte for byte.
# Fails listing the pictures that differ, that are missing from the
# repository, and that the repository holds but the program no longer draws.
#
#   cmake -DPROGRAM=gauge-art -DCOMMITTED=data/gauges -DFRESH=folder
#         -P check_art_pictures.cmake
cmake_minimum_required(VERSION 3.22)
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
foreach(picture IN LISTS drawn)
    if(NOT picture IN_LIST committed)
        string(APPEND problems "\n  not in the repository: ${picture}")
        continue()
    endif()
    file(SHA256 "${FRESH}/${picture}" fresh_hash)
    file(SHA256 "${COMMITTED}/${picture}" committed_hash)
    if(NOT fresh_hash STREQUAL committed_hash)
        string(APPEND problems "\n  differs: ${picture}")
    endif()
endforeach()
foreach(picture IN LISTS committed)
    if(NOT picture IN_LIST drawn)
        string(APPEND problems "\n  no longer drawn: ${picture}")
    endif()
endforeach()
list(LENGTH drawn count)
if(problems)
    message(FATAL_ERROR "The committed sample-gauge pictures are not what gauge-art draws; "
                        "run scripts/draw-sample-gauges and commit the pictures:${problems}")
endif()
message("${count} pictures are as gauge-art draws them")

# The pictures of the guide's chapter on the devices are what the scenarios
# make now: scripts/guide-pictures runs into a fresh folder, and every
# capture block of docs/guide/devices.md and every picture of
# docs/guide/pictures is compared with what it made there.  Fails naming each
# capture and picture that differs, that the repository lacks, or that it
# holds but no scenario makes any more, and each picture the page shows that
# no scenario makes.  The source tree is only read.
#
#   cmake -DSOURCE=root -DSIM=avionex-sim -DFRESH=folder -P pictures_test.cmake
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/../compare_files.cmake)
file(REMOVE_RECURSE "${FRESH}")
file(MAKE_DIRECTORY "${FRESH}")
execute_process(COMMAND bash "${SOURCE}/scripts/guide-pictures" --out "${FRESH}" --sim "${SIM}"
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "scripts/guide-pictures failed (${code}): ${out}${err}")
endif()

set(page "${SOURCE}/docs/guide/devices.md")
set(problems "")

# The capture blocks of a page: <prefix>_NAMES, and each block's text as
# <prefix>_<NAME>.  Plain string searches: the blocks hold brackets,
# semicolons and characters beyond ASCII, which CMake's lists would mangle.
function(read_captures file prefix)
    file(READ "${file}" text)
    set(names "")
    set(open "<!-- capture: ")
    set(close "<!-- end capture -->")
    while(TRUE)
        string(FIND "${text}" "${open}" at)
        if(at EQUAL -1)
            break()
        endif()
        string(LENGTH "${open}" length)
        math(EXPR at "${at} + ${length}")
        string(SUBSTRING "${text}" ${at} -1 text)
        string(FIND "${text}" " -->\n" at)
        string(SUBSTRING "${text}" 0 ${at} name)
        math(EXPR at "${at} + 5")
        string(SUBSTRING "${text}" ${at} -1 text)
        string(FIND "${text}" "${close}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${file}: the capture ${name} never ends")
        endif()
        string(SUBSTRING "${text}" 0 ${at} block)
        string(SUBSTRING "${text}" ${at} -1 text)
        list(APPEND names "${name}")
        set(${prefix}_${name} "${block}" PARENT_SCOPE)
    endwhile()
    set(${prefix}_NAMES "${names}" PARENT_SCOPE)
endfunction()

read_captures("${page}" committed)
read_captures("${FRESH}/devices.md" fresh)
foreach(name IN LISTS fresh_NAMES)
    if(NOT committed_${name} STREQUAL fresh_${name})
        string(APPEND problems "\n  docs/guide/devices.md: the capture ${name} differs")
    endif()
endforeach()
# Only the captures can differ: the script copies the rest of the page.
file(READ "${page}" committed_page)
file(READ "${FRESH}/devices.md" fresh_page)
if(NOT committed_page STREQUAL fresh_page AND problems STREQUAL "")
    string(APPEND problems "\n  docs/guide/devices.md differs outside its captures")
endif()

set(committed_dir "${SOURCE}/docs/guide/pictures")
file(GLOB made RELATIVE "${FRESH}/pictures" "${FRESH}/pictures/*.png")
file(GLOB committed RELATIVE "${committed_dir}" "${committed_dir}/*-[0-9][0-9][0-9][0-9].png")
orv_compare_files("${FRESH}/pictures" made "${committed_dir}" committed "docs/guide/pictures/"
                  "no scenario makes " problems)

# The pictures the page shows.
string(REGEX MATCHALL "\\(pictures/[^)]+\\.png\\)" shown "${committed_page}")
foreach(link IN LISTS shown)
    string(REGEX REPLACE "^\\(pictures/(.*)\\)$" "\\1" picture "${link}")
    if(NOT picture IN_LIST made)
        string(APPEND problems "\n  docs/guide/devices.md shows ${picture}, which no scenario makes")
    endif()
endforeach()

if(problems)
    message(FATAL_ERROR "The guide's device pictures are not what the scenarios make now; "
                        "run scripts/guide-pictures and commit what it changes:${problems}")
endif()
list(LENGTH fresh_NAMES captures)
list(LENGTH made pictures)
message("${captures} captures and ${pictures} pictures are as the scenarios make them")

# Checks that a Windows program imports only system DLLs (a tool shipped in
# the package runs without X-Plane's XPLM_64.dll or any runtime DLL).
#   cmake -DOBJDUMP=... -DPROGRAM=gauge-preview.exe -P check_program_imports.cmake
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" importLines "${dump}")
set(allowed advapi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shell32.dll user32.dll
            gdi32.dll windowscodecs.dll)
set(imports)
foreach(line IN LISTS importLines)
    string(REGEX REPLACE "DLL Name: *" "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" dll)
    list(APPEND imports ${dll})
    if(NOT dll IN_LIST allowed AND NOT dll MATCHES "^api-ms-win-")
        message(FATAL_ERROR "${PROGRAM} imports ${dll}, which is no system DLL")
    endif()
endforeach()
message(STATUS "imports: ${imports}")

# Checks that a Windows program imports only system DLLs (a tool shipped in
# the package runs without X-Plane's XPLM_64.dll or any runtime DLL).
#   cmake -DOBJDUMP=... -DPROGRAM=gauge-preview.exe -P check_program_imports.cmake
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/pe_imports.cmake)
orv_pe_imports(DUMP "${dump}" OUT imports WHAT "no system DLL"
               ALLOWED advapi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shell32.dll
                       user32.dll gdi32.dll windowscodecs.dll)
message(STATUS "imports: ${imports}")

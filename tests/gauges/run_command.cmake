# Runs a program (through the emulator when there is one) and checks its exit
# code and what it printed.
#
#   cmake -DPROGRAM=... [-DEMULATOR=...] -DARGS=a|b|c -DCODE=N [-DMATCH=regex]
#         [-DERROR_MATCH=regex] -P run_command.cmake
string(REPLACE "|" ";" ARGS "${ARGS}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")
message("exit code ${code}\n--- output\n${out}--- errors\n${err}---")
if(NOT code STREQUAL CODE)
    message(FATAL_ERROR "exit code ${code}, not ${CODE}")
endif()
if(DEFINED MATCH AND NOT out MATCHES "${MATCH}")
    message(FATAL_ERROR "the output does not match ${MATCH}")
endif()
if(DEFINED ERROR_MATCH AND NOT err MATCHES "${ERROR_MATCH}")
    message(FATAL_ERROR "the errors do not match ${ERROR_MATCH}")
endif()

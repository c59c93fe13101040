# Runs setup-sim on one scenario and compares what it prints with the expected transcript.
string(REGEX MATCH "^[a-z]+" kind "${KIND_SCENARIO}")
execute_process(COMMAND ${TOOL} ${kind} --scenario ${KIND_SCENARIO}
                OUTPUT_VARIABLE printed RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)
if(NOT printed STREQUAL expected)
    message(FATAL_ERROR "setup-sim ${kind} --scenario ${KIND_SCENARIO} printed (exit ${status}):\n"
                        "${printed}\nexpected:\n${expected}")
endif()

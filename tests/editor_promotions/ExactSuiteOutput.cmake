# Runs one self-check option of the built editor and requires exit status 0 and a standard output
# that is exactly the expected lines, in order. Called by ctest with -DPROGRAM=<kitmoor>
# -DOPTION=<option> -DEXPECTED=<file holding the lines>.
execute_process(COMMAND ${PROGRAM} ${OPTION} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${EXPECTED} expected)
set(problems "")
if(NOT status STREQUAL "0")
    string(APPEND problems "exit status ${status}, expected 0\n")
endif()
if(NOT out STREQUAL expected)
    string(APPEND problems "standard output is not exactly the expected lines:\n${expected}")
endif()
if(problems)
    message(FATAL_ERROR "${PROGRAM} ${OPTION}\n${problems}--- stdout\n${out}--- stderr\n${err}")
endif()

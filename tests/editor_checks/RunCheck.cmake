# Runs the built editor with one case's arguments and requires its exit status and that each
# expected line starts a line of its standard output or error. Called by ctest with
# -DPROGRAM=<kitmoor> -DCASE=<the case file kitmoor_check wrote>.
include(${CASE})
execute_process(COMMAND ${PROGRAM} ${ARGS} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)

set(problems "")
if(STATUS STREQUAL "nonzero")
    # A crash is no answer: the status must be a number, and not 0.
    if(NOT status MATCHES "^[1-9][0-9]*$")
        string(APPEND problems "exit status ${status}, expected a failure status\n")
    endif()
elseif(NOT status STREQUAL STATUS)
    string(APPEND problems "exit status ${status}, expected ${STATUS}\n")
endif()
foreach(stream out err)
    foreach(line IN LISTS EXPECTED_${stream})
        string(FIND "\n${${stream}}" "\n${line}" at)
        if(at EQUAL -1)
            string(APPEND problems "no line of std${stream} starts with: ${line}\n")
        endif()
    endforeach()
endforeach()
if(problems)
    message(FATAL_ERROR "${PROGRAM} ${ARGS}\n${problems}--- stdout\n${out}--- stderr\n${err}")
endif()

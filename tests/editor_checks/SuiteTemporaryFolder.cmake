# Runs one self-check option of the built editor with its own temporary folder and requires exit
# status 0, a line of standard output that starts with the pass line, and nothing left in that
# folder whose name starts with the suite's prefix. Called by ctest with -DPROGRAM=<kitmoor>
# -DOPTION=<option> -DPASS=<pass line> -DPREFIX=<folder prefix> -DWORK=<a scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{TMPDIR} ${WORK})
execute_process(COMMAND ${PROGRAM} ${OPTION} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)

set(problems "")
if(NOT status STREQUAL "0")
    string(APPEND problems "exit status ${status}, expected 0\n")
endif()
string(FIND "\n${out}" "\n${PASS}" at)
if(at EQUAL -1)
    string(APPEND problems "no line of stdout starts with: ${PASS}\n")
endif()
file(GLOB left RELATIVE ${WORK} ${WORK}/${PREFIX}*)
if(left)
    string(APPEND problems "temporary folders left behind: ${left}\n")
endif()
if(problems)
    message(FATAL_ERROR "${PROGRAM} ${OPTION}\n${problems}--- stdout\n${out}--- stderr\n${err}")
endif()
file(REMOVE_RECURSE ${WORK})

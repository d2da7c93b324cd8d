# Runs the built editor with one case's arguments and requires its exit status and that each
# expected line starts a line of its standard output or error; with TEMPORARY, that the run's own
# temporary folder holds nothing of that prefix afterwards. Called by ctest with
# -DPROGRAM=<kitmoor> -DCASE=<the case file kitmoor_check wrote>.
include(${CMAKE_CURRENT_LIST_DIR}/CheckOutput.cmake)
include(${CASE})
if(DEFINED TEMPORARY)
    file(REMOVE_RECURSE ${TEMPORARY_FOLDER})
    file(MAKE_DIRECTORY ${TEMPORARY_FOLDER})
    set(ENV{TMPDIR} ${TEMPORARY_FOLDER})
endif()
run_check("${STATUS}" EXPECTED_out EXPECTED_err ${PROGRAM} ${ARGS})
if(DEFINED TEMPORARY)
    file(GLOB left RELATIVE ${TEMPORARY_FOLDER} ${TEMPORARY_FOLDER}/${TEMPORARY}*)
    if(left)
        string(APPEND problems "left in the temporary folder: ${left}\n")
    endif()
    file(REMOVE_RECURSE ${TEMPORARY_FOLDER})
endif()
report_problems("${problems}" "${PROGRAM} ${ARGS}" "${out}" "${err}")

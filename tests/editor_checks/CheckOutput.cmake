# What the check scripts share: the exit status, lines that start a line of an output, a PNG's
# signature and size, and the report of every problem with both output streams.

# check_status(<status> <expected: a number or "nonzero"> <problems variable>)
function(check_status status expected problems_variable)
    set(found "${${problems_variable}}")
    if(expected STREQUAL "nonzero")
        # A crash is no answer: the status must be a number, and not 0.
        if(NOT status MATCHES "^[1-9][0-9]*$")
            string(APPEND found "exit status ${status}, expected a failure status\n")
        endif()
    elseif(NOT status STREQUAL expected)
        string(APPEND found "exit status ${status}, expected ${expected}\n")
    endif()
    set(${problems_variable} "${found}" PARENT_SCOPE)
endfunction()

# check_line_starts(<text> <stream name> <problems variable> <list variable>): each line of the list
# starts a line of the text. The list comes by name: passed as arguments, a line would split at its
# semicolons.
function(check_line_starts text stream problems_variable lines_variable)
    set(found "${${problems_variable}}")
    foreach(line IN LISTS ${lines_variable})
        string(FIND "\n${text}" "\n${line}" at)
        if(at EQUAL -1)
            string(APPEND found "no line of std${stream} starts with: ${line}\n")
        endif()
    endforeach()
    set(${problems_variable} "${found}" PARENT_SCOPE)
endfunction()

# check_whole_lines(<text> <stream name> <problems variable> <list variable>): each line of the list
# is a whole line of the text, each after the one before it; "@N@" in a line stands for a number.
function(check_whole_lines text stream problems_variable lines_variable)
    set(found "${${problems_variable}}")
    set(rest "\n${text}")
    foreach(line IN LISTS ${lines_variable})
        string(REGEX REPLACE "([][()+*.?^$|\\])" "\\\\\\1" pattern "${line}")
        string(REPLACE "@N@" "[0-9]+" pattern "${pattern}")
        string(REGEX MATCH "\n${pattern}\n" matched "${rest}")
        if(matched STREQUAL "")
            string(APPEND found "no whole line of std${stream} after the lines before it reads: ${line}\n")
            continue()
        endif()
        string(FIND "${rest}" "${matched}" at)
        string(LENGTH "${matched}" length)
        math(EXPR next "${at} + ${length} - 1")
        string(SUBSTRING "${rest}" ${next} -1 rest)
    endforeach()
    set(${problems_variable} "${found}" PARENT_SCOPE)
endfunction()

# run_check(<expected status> <stdout lines list> <stderr lines list> <command>...): runs the command
# and leaves its status, out and err, and in problems what its status and lines lack.
macro(run_check expected out_lines err_lines)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(problems "")
    check_status("${status}" "${expected}" problems)
    check_line_starts("${out}" out problems ${out_lines})
    check_line_starts("${err}" err problems ${err_lines})
endmacro()

# png_size(<file> <out>): "<width>x<height>" from the PNG header.
function(png_size file out)
    file(READ ${file} header OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING ${header} 0 8 width)
    string(SUBSTRING ${header} 8 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    set(${out} "${width}x${height}" PARENT_SCOPE)
endfunction()

# png_signed(<file> <out>): true when the file starts with the PNG signature.
function(png_signed file out)
    file(READ ${file} signature LIMIT 8 HEX)
    if(signature STREQUAL "89504e470d0a1a0a")
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# report_problems(<problems> <command> <stdout> <stderr>): fails the test with everything seen.
function(report_problems problems command out err)
    if(problems)
        string(REPLACE ";" " " command "${command}")
        message(FATAL_ERROR "${command}\n${problems}--- stdout\n${out}--- stderr\n${err}")
    endif()
endfunction()

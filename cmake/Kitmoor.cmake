include(${CMAKE_CURRENT_LIST_DIR}/Unity.cmake)

# A scripted run's window is driven frame by frame, and another test's new window on the same X
# server would take its focus: where Xvfb is installed, those tests run on an X server of their own.
find_program(KITMOOR_XVFB Xvfb)
if(KITMOOR_XVFB)
    set(KITMOOR_OWN_DISPLAY ${CMAKE_CURRENT_LIST_DIR}/own-display.sh)
else()
    set(KITMOOR_OWN_DISPLAY)
endif()

# kitmoor_sources(<out> <prefix> <folders>...): every .cpp below <prefix><folder>, for each folder.
function(kitmoor_sources out prefix)
    set(sources)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${prefix}${dir}/*.cpp")
        list(APPEND sources ${found})
    endforeach()
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# kitmoor_library(<target> DIRS <folders>... [DEPS <targets>...])
# One static library made of every .cpp below the folders; headers are included as "<folder>/X.h".
function(kitmoor_library target)
    cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
    kitmoor_sources(sources "" ${ARG_DIRS})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    kitmoor_unity(${target})
endfunction()

# kitmoor_test_code(<target>): a test's own code builds at -Og, which compiles in about half the
# time of -O2; the libraries it checks keep their optimization.
function(kitmoor_test_code target)
    target_compile_options(${target} PRIVATE -Og)
endfunction()

# kitmoor_tests(<target> DIRS <folders under tests>... DEPS <targets>...)
# One GoogleTest executable per library, run by ctest as one test: a process per case would cost
# more than the cases themselves under the sanitizers. The test command counts the cases.
function(kitmoor_tests target)
    cmake_parse_arguments(ARG "OWN_DISPLAY" "" "DIRS;DEPS" ${ARGN})
    kitmoor_sources(sources "tests/" ${ARG_DIRS})
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} kitmoor_fixtures GTest::gtest GTest::gmock GTest::gtest_main)
    if(ARG_OWN_DISPLAY)
        add_test(NAME ${target} COMMAND ${KITMOOR_OWN_DISPLAY} $<TARGET_FILE:${target}>)
    else()
        add_test(NAME ${target} COMMAND ${target})
    endif()
    set_tests_properties(${target} PROPERTIES TIMEOUT 1200)
    kitmoor_test_code(${target})
    kitmoor_unity(${target})
endfunction()

# kitmoor_bench(<target> SOURCES <files> DEPS <targets>...)
function(kitmoor_bench target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
    kitmoor_unity(${target})
endfunction()

# kitmoor_embed(<target> <file> <symbol>): builds the file's bytes into the target as the C array
# <symbol> with its length in <symbol>Size, regenerated when the file changes.
function(kitmoor_embed target file symbol)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
    add_custom_command(
        OUTPUT ${source}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${source} -DSYMBOL=${symbol}
                -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResource.cmake
        DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/EmbedResource.cmake
        COMMENT "Embedding ${file}"
        VERBATIM)
    target_sources(${target} PRIVATE ${source})
endfunction()

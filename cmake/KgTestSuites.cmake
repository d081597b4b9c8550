# CTest entries per GoogleTest suite rather than per test. Under the sanitizers a test program
# takes about half a second to start (a 200 MB image, JUCE's statics), longer than most of its
# tests take to run: one process per suite keeps ctest's parallelism and a failure's address
# (the suite), and pays that start once per suite.
#
# kg_discover_suites(<target> LABELS <label>... [EMULATOR <command>...] [FIRST <suite>...])
# After each build of <target> its suites are listed (--gtest_list_tests) into a file that ctest
# includes: one test per suite, named <program>.<suite> (two programs may hold suites of one
# name; a "_tests" ending is dropped), running the program with --gtest_filter=<suite>.* under
# the emulator when one is given (a private display, say). FIRST names suites that take minutes:
# ctest starts them before the rest (a clean tree has no timings of its own to go by), so that
# they do not run alone at the end.

if(CMAKE_SCRIPT_MODE_FILE)
    # Script mode, run after the build: writes CTEST_FILE from the listing of TEST_EXECUTABLE.
    string(REPLACE "|" ";" emulator "${EMULATOR}")
    execute_process(COMMAND ${emulator} "${TEST_EXECUTABLE}" --gtest_list_tests
                    OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 120)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}")
    endif()
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    string(REPLACE "|" ";" labels "${LABELS}")
    string(REPLACE "|" ";" first "${FIRST}")
    get_filename_component(program "${TEST_EXECUTABLE}" NAME_WE)
    string(REGEX REPLACE "_tests$" "" program "${program}")
    set(script "")
    foreach(line IN LISTS lines)
        # A suite's line starts in the first column and ends its name with a dot; a typed or
        # parameterised suite adds a comment after it.
        if(line MATCHES "^([^ #][^ ]*)\\.")
            set(suite "${CMAKE_MATCH_1}")
            set(name "${program}.${suite}")
            set(command "")
            foreach(part IN LISTS emulator)
                string(APPEND command " [==[${part}]==]")
            endforeach()
            list(FIND first "${suite}" in_first)
            set(cost 0)
            if(in_first GREATER -1)
                set(cost 1000)
            endif()
            string(APPEND script
                "add_test([==[${name}]==]${command} [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
                "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${labels}]==] COST ${cost})\n")
        endif()
    endforeach()
    file(WRITE "${CTEST_FILE}" "${script}")
    return()
endif()

set(KG_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(kg_discover_suites target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LABELS;EMULATOR;FIRST")
    set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    # Lists travel to the script joined by "|": a ";" would split the argument.
    list(JOIN arg_EMULATOR "|" emulator)
    list(JOIN arg_LABELS "|" labels)
    list(JOIN arg_FIRST "|" first)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}"
                "-DTEST_EXECUTABLE=$<TARGET_FILE:${target}>"
                "-DEMULATOR=${emulator}"
                "-DLABELS=${labels}"
                "-DFIRST=${first}"
                "-DCTEST_FILE=${ctest_file}"
                -P "${KG_TEST_SUITES_SCRIPT}"
        BYPRODUCTS "${ctest_file}"
        VERBATIM)
    # A build may leave the program out (the ThreadSanitizer build makes one program): its
    # suites are then one test that fails if asked for, as GoogleTest's discovery does.
    get_filename_component(program "${target}" NAME_WE)
    string(REGEX REPLACE "_tests$" "" program "${program}")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
    file(WRITE "${include_file}"
        "if(EXISTS [==[${ctest_file}]==])\n"
        "    include([==[${ctest_file}]==])\n"
        "else()\n"
        "    add_test([==[${program}.NOT_BUILT]==] [==[${program}.NOT_BUILT]==])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

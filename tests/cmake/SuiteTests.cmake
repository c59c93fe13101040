# Read by ctest (a test include file that quorvelle_add_test_target writes for a BY_SUITE target):
# one ctest entry per GoogleTest suite of a test program, whose tests then run in one process.
# A view test's process spends about a second starting Qt, the X connection, the GL driver and the
# QML engine (two under the sanitizers) for tests that often take a tenth of that.
#
# Set before this file is read:
#   bin         the test program
#   work_dir    its working directory
#   list_file   where the program's list of tests is kept between runs
#   properties  the entries' test properties (not TIMEOUT)
#   timeout     each test's time limit: a suite's entry has its test count times that, at most
#               30 minutes
#   alone       tests (Suite.Name) that run alone: each has an entry of its own, with RUN_SERIAL,
#               and its suite's entry leaves it out
if(NOT EXISTS "${bin}")
    add_test("${bin}_NOT_BUILT" "${bin}_NOT_BUILT")
    return()
endif()
if(NOT EXISTS "${list_file}" OR "${bin}" IS_NEWER_THAN "${list_file}")
    execute_process(COMMAND "${bin}" --gtest_list_tests WORKING_DIRECTORY "${work_dir}"
                    TIMEOUT 60 RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${bin} failed (${status}):\n${listing}${error}")
    endif()
    file(WRITE "${list_file}" "${listing}")
endif()
file(STRINGS "${list_file}" lines)

# Each suite's name, then its tests (a parameterised test's comment left off).
set(suites)
foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*" "" line "${line}")
    if(line MATCHES "^([^ ]+)\\.$")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
        set("tests_of_${suite}")
    elseif(line MATCHES "^  ([^ ]+)$" AND DEFINED suite)
        list(APPEND "tests_of_${suite}" "${CMAKE_MATCH_1}")
    endif()
endforeach()

foreach(suite IN LISTS suites)
    set(filter "${suite}.*")
    set(left_out)
    set(count 0)
    foreach(test IN LISTS "tests_of_${suite}")
        list(FIND alone "${suite}.${test}" at)
        if(at GREATER -1)
            add_test("${suite}.${test}" "${bin}" "--gtest_filter=${suite}.${test}")
            set_tests_properties("${suite}.${test}" PROPERTIES ${properties} TIMEOUT ${timeout}
                                 RUN_SERIAL TRUE WORKING_DIRECTORY "${work_dir}")
            string(APPEND left_out ":${suite}.${test}")
        else()
            math(EXPR count "${count} + 1")
        endif()
    endforeach()
    if(count EQUAL 0)
        continue()
    endif()
    if(left_out)
        string(SUBSTRING "${left_out}" 1 -1 left_out)
        string(APPEND filter ":-${left_out}")
    endif()
    math(EXPR suite_timeout "${count} * ${timeout}")
    if(suite_timeout GREATER 1800)
        set(suite_timeout 1800)
    endif()
    # Named as the filter that runs it ("Suite.*"); one of its tests alone runs with the program
    # and --gtest_filter.
    add_test("${suite}.*" "${bin}" "--gtest_filter=${filter}")
    set_tests_properties("${suite}.*" PROPERTIES ${properties} TIMEOUT ${suite_timeout}
                         WORKING_DIRECTORY "${work_dir}")
endforeach()

# Run by ctest through a test binary's generated include file: adds one test per suite that
# the binary lists. A binary that was not built, or cannot list its tests, becomes one failing
# test, so that the run does not pass with the binary's tests missing.
if(NOT EXISTS "${binary}")
    add_test("${prefix}.NOT_BUILT" "${binary}")
    return()
endif()
execute_process(COMMAND "${binary}" --gtest_list_tests WORKING_DIRECTORY "${working_directory}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_QUIET)
if(NOT result EQUAL 0)
    add_test("${prefix}.NOT_LISTED" "${binary}" --gtest_list_tests)
    return()
endif()
# Typed suites carry a comment naming their type parameter; the suite lines start in column 0.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REGEX MATCHALL "(^|\n)[^ \n]+\\." suites "${listing}")
foreach(suite ${suites})
    string(REGEX REPLACE "^\n|\\.$" "" suite "${suite}")
    add_test("${prefix}.${suite}" "${binary}" "--gtest_filter=${suite}.*")
    set_tests_properties("${prefix}.${suite}" PROPERTIES WORKING_DIRECTORY "${working_directory}")
endforeach()

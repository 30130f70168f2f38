# chomplet_add_suite_tests(<target> <working directory>): one test per suite of the test binary
# <target>, named <target>.<suite>, listed when ctest starts. A process per suite rather than
# per test: under the sanitizers, starting the process costs more than most tests.
function(chomplet_add_suite_tests target working_directory)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    file(GENERATE OUTPUT "${script}" CONTENT
"set(binary \"$<TARGET_FILE:${target}>\")
set(prefix \"${target}\")
set(working_directory \"${working_directory}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/test_suites_list.cmake\")
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# chomplet_library(<name> INIT <function> INIT_HEADER <header> [DEPS <libs...>])
# One static library from the folder's *.cpp, and one test binary from test/*.cpp whose main
# calls the library's initialisation function before running the tests.
# Tests and benchmarks need line tables for backtraces, not full debug info. Test code is
# mostly framework glue: it runs as fast at -O1 in the optimised build and at -Og under the
# sanitizers, which cut its code-generation time by a half and by a third; the libraries it
# tests keep their flags.
function(chomplet_light_build target)
    target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-g1>")
endfunction()

function(chomplet_library name)
    cmake_parse_arguments(ARG "" "INIT;INIT_HEADER" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_library(${name} STATIC ${sources})
    if(CHOMPLET_UNITY)
        # Most of a library file's compile time is the code generated for the templates its
        # headers instantiate; compiling the files in batches generates it once per batch.
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        # In a batch, a file's own anonymous types count as a header's; the separate build of
        # the other presets keeps the warning.
        target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
        # Files that open a namespace to the whole file, or include the terminal library's
        # macros over common names, stay on their own.
        foreach(source ${sources})
            file(STRINGS "${source}" leaks REGEX "^(using namespace |#include <n?curses\\.h>)")
            if(leaks)
                set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
    endif()
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})

    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test/*.cpp")
    if(CHOMPLET_ONLY_THREADS_TESTS)
        # The ThreadSanitizer build runs only the suites named *Threads: it compiles only the
        # test files that hold one, and the support files that hold no test.
        set(threads_tests "")
        foreach(test_file ${tests})
            file(STRINGS "${test_file}" suites REGEX "TEST(_F)?\\([A-Za-z0-9_]*Threads,")
            file(STRINGS "${test_file}" any_test REGEX "TEST(_F|_P)?\\(")
            if(suites OR NOT any_test)
                list(APPEND threads_tests "${test_file}")
            endif()
        endforeach()
        set(tests ${threads_tests})
    endif()
    if(tests)
        set(TEST_INIT_HEADER "${ARG_INIT_HEADER}")
        set(TEST_INIT_FUNCTION "${ARG_INIT}")
        configure_file("${PROJECT_SOURCE_DIR}/cmake/test_main.cpp.in"
                       "${CMAKE_CURRENT_BINARY_DIR}/${name}_test_main.cpp" @ONLY)
        add_executable(${name}_test ${tests} "${CMAKE_CURRENT_BINARY_DIR}/${name}_test_main.cpp")
        target_link_libraries(${name}_test PRIVATE ${name} GTest::gmock GTest::gtest)
        chomplet_light_build(${name}_test)
        target_compile_options(${name}_test PRIVATE "$<$<CONFIG:RelWithDebInfo>:-O1>"
                               "$<$<CONFIG:Debug>:-Og>")
        # One precompiled header per test binary: the framework and the heavy standard headers
        # are most of what a test file parses.
        target_precompile_headers(${name}_test PRIVATE
            <gmock/gmock.h> <gtest/gtest.h> <algorithm> <functional> <map> <memory> <optional>
            <sstream> <string> <unordered_map> <variant> <vector>)
        gtest_discover_tests(${name}_test DISCOVERY_MODE PRE_TEST
                             WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/test")
    endif()
endfunction()

# chomplet_library(<name> INIT <function> INIT_HEADER <header> [DEPS <libs...>])
# One static library from the folder's *.cpp, and one test binary from test/*.cpp whose main
# calls the library's initialisation function before running the tests.
function(chomplet_library name)
    cmake_parse_arguments(ARG "" "INIT;INIT_HEADER" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})

    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test/*.cpp")
    if(tests)
        set(TEST_INIT_HEADER "${ARG_INIT_HEADER}")
        set(TEST_INIT_FUNCTION "${ARG_INIT}")
        configure_file("${PROJECT_SOURCE_DIR}/cmake/test_main.cpp.in"
                       "${CMAKE_CURRENT_BINARY_DIR}/${name}_test_main.cpp" @ONLY)
        add_executable(${name}_test ${tests} "${CMAKE_CURRENT_BINARY_DIR}/${name}_test_main.cpp")
        target_link_libraries(${name}_test PRIVATE ${name} GTest::gmock GTest::gtest)
        gtest_discover_tests(${name}_test DISCOVERY_MODE PRE_TEST
                             WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/test")
    endif()
endfunction()

# chomplet_library(<name> INIT <function> INIT_HEADER <header> [DEPS <libs...>])
# One static library from the folder's *.cpp, and one test binary from test/*.cpp whose main
# calls the library's initialisation function before running the tests.
# A library whose subfolders (areas) are listed in cmake/layers.txt is built from one object
# library per area, <name>_<area>, each seeing only the areas listed before it; every area
# with a test/ folder gets its own test binary, <name>_<area>_test. An area may have areas of
# its own (os/files before os): each is an area of the library, named with '_' for '/'.
# Test code is mostly framework glue, and most of a build's compile time: it builds at -O0 in
# every preset (the libraries it drives keep theirs: -O2, or -Og under the sanitizers, where
# -O0 takes a fifth off its compile), and without line tables under the sanitizers (a failure
# names its file and line itself). Under the sanitizers every preset
# drops the undefined-behaviour checks on pointers (alignment, object size, dynamic type,
# pointer overflow): they nearly double a file's compile time and AddressSanitizer catches
# the bad accesses they would; test code drops the null checks too, which the libraries keep.
include("${CMAKE_CURRENT_LIST_DIR}/test_suites.cmake")

# Compiles <target>'s files in batches under CHOMPLET_UNITY.
function(chomplet_unity target sources)
    if(NOT CHOMPLET_UNITY)
        return()
    endif()
    # Most of a library file's compile time is the code generated for the templates its
    # headers instantiate; compiling the files in batches generates it once per batch.
    # One batch per area: the larger the batch, the more its files share.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    # In a batch, a file's own anonymous types count as a header's; the separate build of the
    # other presets keeps the warning.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    # Files that open a namespace to the whole file, or include the terminal library's macros
    # over common names, stay on their own.
    chomplet_unity_alone("${sources}" "^(using namespace |#include <n?curses\\.h>)")
endfunction()

# Keeps out of the batches the files holding a line that matches <regex>.
function(chomplet_unity_alone files regex)
    foreach(file ${files})
        file(STRINGS "${file}" matches REGEX "${regex}")
        if(matches)
            set_source_files_properties("${file}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()

# Compiles a test binary's files in batches of 16 under CHOMPLET_UNITY_TESTS: loading the
# shared precompiled header and parsing the library's headers is half of a small test file's
# compile. A test file's file-wide `using namespace` reaches the files after it in its batch.
function(chomplet_test_unity target tests)
    if(NOT CHOMPLET_UNITY_TESTS)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_main.cpp"
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    chomplet_unity_alone("${tests}" "^#include <n?curses\\.h>")
endfunction()

# Test code's flags (see the top), and the layer check before it compiles.
function(chomplet_test_code target)
    add_dependencies(${target} layers)
    set(pointer_checks "null,nonnull-attribute,returns-nonnull-attribute")
    target_compile_options(${target} PRIVATE -O0
                           "$<$<CONFIG:Debug>:-g0;-fno-sanitize=${pointer_checks}>")
endfunction()

# Every test binary shares one precompiled header: the framework and the heavy standard
# headers are most of what a test file parses.
function(chomplet_test_pch target)
    get_property(first GLOBAL PROPERTY CHOMPLET_PCH_TARGET)
    if(first)
        target_precompile_headers(${target} REUSE_FROM ${first})
    else()
        set_property(GLOBAL PROPERTY CHOMPLET_PCH_TARGET ${target})
        target_precompile_headers(${target} PRIVATE
            <gmock/gmock.h> <gtest/gtest.h> <algorithm> <functional> <map> <memory> <optional>
            <sstream> <string> <unordered_map> <variant> <vector>)
    endif()
endfunction()

# A line that defines tests. A file that only instantiates typed suites holds tests too: in
# the shared test support its suites would run in every test binary of the library.
set(CHOMPLET_HOLDS_TESTS "(TEST(_F|_P)?|INSTANTIATE_(TYPED_)?TEST_SUITE_P)\\(")

# The files of <folder>/test that hold tests, in <out>; under CHOMPLET_ONLY_THREADS_TESTS only
# those holding a suite named *Threads, the only ones the ThreadSanitizer build runs.
function(chomplet_test_files out folder)
    file(GLOB candidates CONFIGURE_DEPENDS "${folder}/test/*.cpp")
    set(tests "")
    foreach(test_file ${candidates})
        if(CHOMPLET_ONLY_THREADS_TESTS)
            file(STRINGS "${test_file}" holds REGEX "TEST(_F)?\\([A-Za-z0-9_]*Threads,")
        else()
            file(STRINGS "${test_file}" holds REGEX "${CHOMPLET_HOLDS_TESTS}")
        endif()
        if(holds)
            list(APPEND tests "${test_file}")
        endif()
    endforeach()
    set(${out} ${tests} PARENT_SCOPE)
endfunction()

# chomplet_test_binary(<target> <library> <folder> <init> <init header>): the test binary of
# the tests in <folder>/test, linked with the library's shared test support.
function(chomplet_test_binary target library folder init init_header)
    chomplet_test_files(tests "${folder}")
    if(NOT tests)
        return()
    endif()
    set(TEST_INIT_HEADER "${init_header}")
    set(TEST_INIT_FUNCTION "${init}")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/test_main.cpp.in"
                   "${CMAKE_CURRENT_BINARY_DIR}/${target}_main.cpp" @ONLY)
    add_executable(${target} ${tests} "${CMAKE_CURRENT_BINARY_DIR}/${target}_main.cpp")
    target_link_libraries(${target} PRIVATE ${library} GTest::gmock GTest::gtest)
    if(TARGET ${library}_test_support)
        target_link_libraries(${target} PRIVATE ${library}_test_support)
    endif()
    # A test process is started per suite: a position-dependent binary starts without
    # relocating its hundreds of megabytes of tables first.
    target_link_options(${target} PRIVATE -no-pie)
    chomplet_test_unity(${target} "${tests}")
    chomplet_test_code(${target})
    chomplet_test_pch(${target})
    chomplet_add_suite_tests(${target} "${folder}/test")
    if(NOT TARGET tests)
        add_custom_target(tests)
    endif()
    add_dependencies(tests ${target})
endfunction()

# The library's test files that hold no test (fixtures, scratch folders, calendars) are built
# once, for every test binary of the library.
function(chomplet_test_support library folders)
    set(support "")
    foreach(folder ${folders})
        file(GLOB candidates CONFIGURE_DEPENDS "${folder}/test/*.cpp")
        foreach(file ${candidates})
            file(STRINGS "${file}" holds REGEX "${CHOMPLET_HOLDS_TESTS}")
            if(NOT holds)
                list(APPEND support "${file}")
            endif()
        endforeach()
    endforeach()
    if(support)
        add_library(${library}_test_support OBJECT ${support})
        target_link_libraries(${library}_test_support PUBLIC ${library} GTest::gmock GTest::gtest)
        chomplet_test_code(${library}_test_support)
    endif()
endfunction()

function(chomplet_library name)
    cmake_parse_arguments(ARG "" "INIT;INIT_HEADER" "DEPS" ${ARGN})
    file(RELATIVE_PATH here "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    # The areas are the subfolders listed before the folder itself; one listed after it (the
    # game's program) is not part of the library.
    set(areas "")
    foreach(layer ${CHOMPLET_LAYERS})
        if(layer STREQUAL here)
            break()
        elseif(layer MATCHES "^${here}/(.+)$")
            list(APPEND areas ${CMAKE_MATCH_1})
        endif()
    endforeach()

    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_library(${name} STATIC ${sources})
    set_property(GLOBAL APPEND PROPERTY CHOMPLET_PROGRAMS ${name})
    add_dependencies(${name} layers)
    chomplet_unity(${name} "${sources}")
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})

    set(folders "${CMAKE_CURRENT_SOURCE_DIR}")
    foreach(area ${areas})
        list(APPEND folders "${CMAKE_CURRENT_SOURCE_DIR}/${area}")
    endforeach()
    chomplet_test_support(${name} "${folders}")

    set(below "")
    foreach(area ${areas})
        file(GLOB area_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp")
        string(REPLACE "/" "_" part ${name}_${area})
        # An area of headers only (or one still empty) has no objects of its own.
        if(area_sources)
            add_library(${part} OBJECT ${area_sources})
            add_dependencies(${part} layers)
            chomplet_unity(${part} "${area_sources}")
            target_include_directories(${part} PUBLIC "${PROJECT_SOURCE_DIR}")
            target_link_libraries(${part} PUBLIC ${ARG_DEPS} ${below})
            target_sources(${name} PRIVATE $<TARGET_OBJECTS:${part}>)
            set(below ${part})
        endif()
        chomplet_test_binary(${part}_test ${name} "${CMAKE_CURRENT_SOURCE_DIR}/${area}"
                             "${ARG_INIT}" "${ARG_INIT_HEADER}")
    endforeach()
    chomplet_test_binary(${name}_test ${name} "${CMAKE_CURRENT_SOURCE_DIR}" "${ARG_INIT}"
                         "${ARG_INIT_HEADER}")
endfunction()

# chomplet_build_info(<target>): adds to <target> the generated functions that return the
# build's version text (the repository's location, "_", the commit's 12 hex digits and "+")
# and its build information (who built it, where, on which kernel, and when). The values are
# taken when the build is configured; the C++ side quotes them as S-expression atoms.
function(chomplet_build_info target)
    find_package(Git QUIET)
    set(commit "000000000000")
    if(GIT_FOUND)
        execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short=12 HEAD
                        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                        OUTPUT_VARIABLE git_commit OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE git_result ERROR_QUIET)
        if(git_result EQUAL 0 AND git_commit MATCHES "^[0-9a-f]+$")
            set(commit "${git_commit}")
        endif()
    endif()
    execute_process(COMMAND id -un OUTPUT_VARIABLE username OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
    cmake_host_system_information(RESULT hostname QUERY HOSTNAME)
    execute_process(COMMAND uname -r OUTPUT_VARIABLE kernel OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
    string(TIMESTAMP build_date "%Y-%m-%d")
    string(TIMESTAMP build_time "%H:%M:%S")
    set(location "${PROJECT_SOURCE_DIR}")
    set(generated "${CMAKE_CURRENT_BINARY_DIR}/generated/version_util_generated.cpp")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/version_util_generated.cpp.in" "${generated}"
                   @ONLY)
    target_sources(${target} PRIVATE "${generated}")
endfunction()

# chomplet_build_info(<target>): adds to <target> the generated functions that return the
# build's version text (the repository's location, "_", the commit's 12 hex digits and "+")
# and its build information (who built it, where, on which kernel, and when). The values are
# taken when the build is configured; "when" is the configuring at which one of the others
# last changed. The C++ side quotes them as S-expression atoms.

# chomplet_write_build_info(<source dir> <generated>): writes <generated> from the template
# of <source dir>, with the time of this call, only when something else it says (or the
# template) has changed since it was last written; configuring again then leaves it, and the
# build, untouched. Also usable from a script (cmake -P).
function(chomplet_write_build_info source_dir generated)
    find_package(Git QUIET)
    set(commit "000000000000")
    if(GIT_FOUND)
        execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short=12 HEAD
                        WORKING_DIRECTORY "${source_dir}"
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
    set(location "${source_dir}")
    set(template "${source_dir}/cmake/version_util_generated.cpp.in")
    file(SHA256 "${template}" template_hash)
    set(values "${location}\n${commit}\n${username}\n${hostname}\n${kernel}\n${template_hash}\n")
    set(stamp "${generated}.values")
    set(previous "")
    if(EXISTS "${stamp}" AND EXISTS "${generated}")
        file(READ "${stamp}" previous)
    endif()
    if(NOT "${previous}" STREQUAL "${values}")
        string(TIMESTAMP build_date "%Y-%m-%d")
        string(TIMESTAMP build_time "%H:%M:%S")
        configure_file("${template}" "${generated}" @ONLY)
        file(WRITE "${stamp}" "${values}")
    endif()
endfunction()

function(chomplet_build_info target)
    set(generated "${CMAKE_CURRENT_BINARY_DIR}/generated/version_util_generated.cpp")
    chomplet_write_build_info("${PROJECT_SOURCE_DIR}" "${generated}")
    # The template counts even when the source was left as it was.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${PROJECT_SOURCE_DIR}/cmake/version_util_generated.cpp.in")
    target_sources(${target} PRIVATE "${generated}")
endfunction()

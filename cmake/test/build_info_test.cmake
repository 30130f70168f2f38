# cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch dir> -P build_info_test.cmake
# The build-information source is left alone by a second configuring with the same values,
# and written again once one of them has changed.
cmake_minimum_required(VERSION 3.25)
include("${SOURCE_DIR}/cmake/build_info.cmake")
set(generated "${WORK_DIR}/version_util_generated.cpp")
file(REMOVE_RECURSE "${WORK_DIR}")

chomplet_write_build_info("${SOURCE_DIR}" "${generated}")
if(NOT EXISTS "${generated}")
    message(FATAL_ERROR "the first configuring wrote no ${generated}")
endif()
file(READ "${generated}" written)
if(NOT written MATCHES "\"build_time\", \"[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\"")
    message(FATAL_ERROR "no build time in:\n${written}")
endif()

# A mark that only a rewrite removes.
file(APPEND "${generated}" "// kept\n")
chomplet_write_build_info("${SOURCE_DIR}" "${generated}")
file(READ "${generated}" again)
if(NOT again STREQUAL "${written}// kept\n")
    message(FATAL_ERROR "the same values rewrote ${generated}")
endif()

# Another commit, say: the recorded values differ.
file(WRITE "${generated}.values" "another build\n")
chomplet_write_build_info("${SOURCE_DIR}" "${generated}")
file(READ "${generated}" changed)
if(changed MATCHES "// kept")
    message(FATAL_ERROR "changed values left ${generated} as it was")
endif()

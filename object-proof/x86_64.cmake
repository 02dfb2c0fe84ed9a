# SPDX-License-Identifier: BSD-3-Clause
# The x86-64 executor's semantics held to this processor's, on a native
# x86-64 build, and the build's object checked to hold no instruction, form
# or address shape that the table leaves out.  Included from the top level:
# the test is one of the build's own.  The stubs are GCC's to assemble,
# whichever compiler built the routine.
if(RETOK_BUILD_TESTS AND CMAKE_SYSTEM_PROCESSOR STREQUAL x86_64 AND NOT CMAKE_CROSSCOMPILING
        AND NOT RETOK_CHECKING AND NOT RETOK_SANITIZER)
    find_program(RETOK_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
    find_program(RETOK_HOST_GCC gcc REQUIRED)
    add_test(NAME proof.x86_semantics
        COMMAND ${RETOK_DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/x86_semantics_test.py
            --cc ${RETOK_HOST_GCC} --work ${CMAKE_BINARY_DIR}/object-proof/x86-semantics
            --forms-of $<TARGET_FILE:retok_static>)
endif()

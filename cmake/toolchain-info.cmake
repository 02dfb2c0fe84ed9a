# SPDX-License-Identifier: BSD-3-Clause
# Prints what a toolchain file chooses, one item a line: the C compiler, the
# C++ compiler, then each word of the command that runs the target's
# programs.  Scripts that build for a target outside a configured tree ask
# it here rather than knowing it twice.
#
# usage: cmake -DRETOK_TOOLCHAIN=FILE -P cmake/toolchain-info.cmake
include(${RETOK_TOOLCHAIN})
foreach(item ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER} ${CMAKE_CROSSCOMPILING_EMULATOR})
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${item}")
endforeach()

# SPDX-License-Identifier: BSD-3-Clause
# 32-bit PowerPC Linux as powerpc-linux-gnu.cmake, compiled with clang
# (Debian's clang) on the headers and libraries of g++-powerpc-linux-gnu.
set(RETOK_TARGET_COMPILER clang)
include(${CMAKE_CURRENT_LIST_DIR}/powerpc-linux-gnu.cmake)

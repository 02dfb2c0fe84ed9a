# SPDX-License-Identifier: BSD-3-Clause
# 32-bit big-endian PowerPC Linux, with Debian's cross toolchain
# (g++-powerpc-linux-gnu); programs run under qemu-ppc (qemu-user).
set(RETOK_TARGET_TRIPLE powerpc-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR powerpc)
set(RETOK_TARGET_QEMU qemu-ppc)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# SPDX-License-Identifier: BSD-3-Clause
# 32-bit x86 Linux, with Debian's cross toolchain
# (g++-i686-linux-gnu); programs run under qemu-i386 (qemu-user).
set(RETOK_TARGET_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(RETOK_TARGET_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

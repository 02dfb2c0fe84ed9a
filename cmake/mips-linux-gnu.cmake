# SPDX-License-Identifier: BSD-3-Clause
# 32-bit big-endian MIPS Linux (o32), with Debian's cross toolchain
# (g++-mips-linux-gnu); programs run under qemu-mips (qemu-user).
set(RETOK_TARGET_TRIPLE mips-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(RETOK_TARGET_QEMU qemu-mips)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# SPDX-License-Identifier: BSD-3-Clause
# 64-bit big-endian MIPS Linux (n64), with Debian's cross toolchain
# (g++-mips64-linux-gnuabi64); programs run under qemu-mips64 (qemu-user).
set(RETOK_TARGET_TRIPLE mips64-linux-gnuabi64)
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(RETOK_TARGET_QEMU qemu-mips64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

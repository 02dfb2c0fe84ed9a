# SPDX-License-Identifier: BSD-3-Clause
# 64-bit little-endian Arm Linux, with Debian's cross toolchain
# (g++-aarch64-linux-gnu); programs run under qemu-aarch64 (qemu-user).
set(RETOK_TARGET_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(RETOK_TARGET_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

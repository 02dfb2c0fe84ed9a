# SPDX-License-Identifier: BSD-3-Clause
# 32-bit little-endian Arm Linux (hard float), with Debian's cross toolchain
# (g++-arm-linux-gnueabihf); programs run under qemu-arm (qemu-user).
set(RETOK_TARGET_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(RETOK_TARGET_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

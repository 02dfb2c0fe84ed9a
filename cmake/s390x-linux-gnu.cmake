# SPDX-License-Identifier: BSD-3-Clause
# 64-bit big-endian IBM Z Linux, with Debian's cross toolchain
# (g++-s390x-linux-gnu); programs run under qemu-s390x (qemu-user).
set(RETOK_TARGET_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(RETOK_TARGET_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

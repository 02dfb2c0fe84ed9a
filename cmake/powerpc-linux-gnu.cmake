# 32-bit big-endian PowerPC Linux, with Debian's cross toolchain
# (g++-powerpc-linux-gnu); programs run under qemu-ppc (qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(RETOK_TARGET_TRIPLE powerpc-linux-gnu)
set(RETOK_TARGET_ROOT /usr/${RETOK_TARGET_TRIPLE})
set(CMAKE_C_COMPILER ${RETOK_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${RETOK_TARGET_TRIPLE}-g++)

# Appended, so that a prefix given with -DCMAKE_FIND_ROOT_PATH stays searched.
list(APPEND CMAKE_FIND_ROOT_PATH ${RETOK_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(RETOK_QEMU_PPC qemu-ppc)
if(NOT RETOK_QEMU_PPC)
    message(FATAL_ERROR "qemu-ppc not found: install Debian's package qemu-user "
        "(scripts/setup does)")
endif()
# -L: where the target's dynamic loader and libraries live.
set(CMAKE_CROSSCOMPILING_EMULATOR ${RETOK_QEMU_PPC} -L ${RETOK_TARGET_ROOT})

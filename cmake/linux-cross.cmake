# Linux on another processor, with Debian's cross toolchain and qemu-user.
# A target's own toolchain file (cmake/TRIPLE.cmake) sets three variables
# and includes this one:
#   RETOK_TARGET_TRIPLE     the GNU triple, e.g. powerpc-linux-gnu
#   CMAKE_SYSTEM_PROCESSOR  as the object checks know it, e.g. powerpc
#   RETOK_TARGET_QEMU       the qemu-user program, e.g. qemu-ppc
set(CMAKE_SYSTEM_NAME Linux)

set(RETOK_TARGET_ROOT /usr/${RETOK_TARGET_TRIPLE})
# Debian names the compilers' package after the triple.
find_program(RETOK_TARGET_CXX ${RETOK_TARGET_TRIPLE}-g++)
if(NOT RETOK_TARGET_CXX)
    message(FATAL_ERROR "${RETOK_TARGET_TRIPLE}-g++ not found: install Debian's package "
        "g++-${RETOK_TARGET_TRIPLE} (scripts/setup does)")
endif()
set(CMAKE_C_COMPILER ${RETOK_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${RETOK_TARGET_TRIPLE}-g++)

# Appended, so that a prefix given with -DCMAKE_FIND_ROOT_PATH stays searched.
list(APPEND CMAKE_FIND_ROOT_PATH ${RETOK_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(RETOK_QEMU ${RETOK_TARGET_QEMU})
if(NOT RETOK_QEMU)
    message(FATAL_ERROR "${RETOK_TARGET_QEMU} not found: install Debian's package qemu-user "
        "(scripts/setup does)")
endif()
# -L: where the target's dynamic loader and libraries live.  The loader
# still reads the host's library cache, which may name a host library for
# the same processor (x86-64's /lib32 for i686) that does not match the
# target's loader; the library path is searched before that cache.
set(CMAKE_CROSSCOMPILING_EMULATOR ${RETOK_QEMU} -L ${RETOK_TARGET_ROOT}
    -E LD_LIBRARY_PATH=${RETOK_TARGET_ROOT}/lib)

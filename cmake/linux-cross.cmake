# SPDX-License-Identifier: BSD-3-Clause
# Linux on another processor, with Debian's cross toolchain and qemu-user.
# A target's own toolchain file (cmake/TRIPLE.cmake) sets three variables
# and includes this one:
#   RETOK_TARGET_TRIPLE     the GNU triple, e.g. powerpc-linux-gnu
#   CMAKE_SYSTEM_PROCESSOR  as the object checks know it, e.g. powerpc
#   RETOK_TARGET_QEMU       the qemu-user program, e.g. qemu-ppc
# and may set a fourth, before it includes this one:
#   RETOK_TARGET_COMPILER   gcc (the default: Debian's TRIPLE-g++) or clang
#                           (with the headers, libraries and binutils of
#                           Debian's GCC cross toolchain)
set(CMAKE_SYSTEM_NAME Linux)

set(RETOK_TARGET_ROOT /usr/${RETOK_TARGET_TRIPLE})
if(NOT DEFINED RETOK_TARGET_COMPILER)
    set(RETOK_TARGET_COMPILER gcc)
endif()
# Debian names the compilers' package after the triple; clang needs it too,
# for the C++ library, the start files and libgcc.
find_program(RETOK_TARGET_GXX ${RETOK_TARGET_TRIPLE}-g++)
if(NOT RETOK_TARGET_GXX)
    message(FATAL_ERROR "${RETOK_TARGET_TRIPLE}-g++ not found: install Debian's package "
        "g++-${RETOK_TARGET_TRIPLE} (scripts/setup does)")
endif()
if(RETOK_TARGET_COMPILER STREQUAL gcc)
    set(CMAKE_C_COMPILER ${RETOK_TARGET_TRIPLE}-gcc)
    set(CMAKE_CXX_COMPILER ${RETOK_TARGET_TRIPLE}-g++)
    set(RETOK_TARGET_COMPILER_FLAGS)
    set(RETOK_TARGET_LINK_FLAGS)
elseif(RETOK_TARGET_COMPILER STREQUAL clang)
    find_program(RETOK_TARGET_CLANG clang++)
    if(NOT RETOK_TARGET_CLANG)
        message(FATAL_ERROR "clang++ not found: install Debian's package clang "
            "(scripts/setup does)")
    endif()
    set(CMAKE_C_COMPILER clang)
    set(CMAKE_CXX_COMPILER clang++)
    # The GCC cross toolchain's start files and libraries, and the secure
    # PLT that Debian's GCC and C library use; the checks that run a
    # compiler outside the build give it these too.
    set(RETOK_TARGET_COMPILER_FLAGS --target=${RETOK_TARGET_TRIPLE} --gcc-toolchain=/usr
        -msecure-plt)
    string(JOIN " " CMAKE_C_FLAGS_INIT ${RETOK_TARGET_COMPILER_FLAGS})
    set(CMAKE_CXX_FLAGS_INIT ${CMAKE_C_FLAGS_INIT})
    # GCC's driver tells the linker to use the secure PLT; clang's does not,
    # and GNU ld then lays the GOT out as code, in a writable and executable
    # segment.
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL powerpc)
        set(RETOK_TARGET_LINK_FLAGS -Wl,--secure-plt)
    endif()
    string(JOIN " " RETOK_TARGET_LINK_FLAGS_STRING ${RETOK_TARGET_LINK_FLAGS})
    foreach(kind EXE SHARED MODULE)
        set(CMAKE_${kind}_LINKER_FLAGS_INIT ${RETOK_TARGET_LINK_FLAGS_STRING})
    endforeach()
    # Only the target's headers, none of the host's.  Not when linking: the
    # linker would look for the paths in the target's linker scripts, which
    # are already absolute, inside the sysroot again.
    set(CMAKE_SYSROOT_COMPILE ${RETOK_TARGET_ROOT})
    # The target's binutils, not LLVM's, beside GNU ld that clang links with.
    foreach(tool ar ranlib nm objcopy objdump readelf strip)
        string(TOUPPER ${tool} var)
        find_program(CMAKE_${var} ${RETOK_TARGET_TRIPLE}-${tool} REQUIRED)
    endforeach()
    find_program(CMAKE_LINKER ${RETOK_TARGET_TRIPLE}-ld REQUIRED)
else()
    message(FATAL_ERROR "RETOK_TARGET_COMPILER is gcc or clang, not ${RETOK_TARGET_COMPILER}")
endif()

# Appended, so that a prefix given with -DCMAKE_FIND_ROOT_PATH stays searched.
list(APPEND CMAKE_FIND_ROOT_PATH ${RETOK_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator runs the tests; the library alone builds without it.
find_program(RETOK_QEMU ${RETOK_TARGET_QEMU})
if(RETOK_QEMU)
    # -L: where the target's dynamic loader and libraries live.  The loader
    # still reads the host's library cache, which may name a host library
    # for the same processor (x86-64's /lib32 for i686) that does not match
    # the target's loader; the library path is searched before that cache.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${RETOK_QEMU} -L ${RETOK_TARGET_ROOT}
        -E LD_LIBRARY_PATH=${RETOK_TARGET_ROOT}/lib)
endif()

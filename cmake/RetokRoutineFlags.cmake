# SPDX-License-Identifier: BSD-3-Clause
# How the routine itself is compiled, whatever the build type.
#
# Debug records name /usr/src and /usr/obj, never this machine's paths.  GCC
# tries the last map given first, so the build tree (often inside the source
# tree) is mapped after the source tree.
if(RETOK_PREFER_SIZE)
    set(RETOK_ROUTINE_OPTIMIZE -Os)
else()
    set(RETOK_ROUTINE_OPTIMIZE -O2)
endif()
set(RETOK_ROUTINE_FLAGS
    ${RETOK_ROUTINE_OPTIMIZE}
    -g
    -fstack-protector
    --param=ssp-buffer-size=1
    -fstack-usage
    -fno-exceptions
    -fno-rtti
    # GCC would otherwise turn the byte loops into strlen/rawmemchr calls.
    $<$<CXX_COMPILER_ID:GNU>:-fno-tree-loop-distribute-patterns>
    # Padding before a loop runs each time the loop is entered, once per
    # token here.
    $<$<CXX_COMPILER_ID:GNU>:-fno-align-loops>
    # GCC pads the code after each jump and return; the padding is never
    # run, but it takes room and, on x86-64, moved the loops across lines.
    $<$<CXX_COMPILER_ID:GNU>:-fno-align-jumps>
    # Where the linker puts the routine must not move a loop across a
    # fetch block: it starts one.  On PowerPC the e600 fetches within
    # 32-byte blocks, the e300 and the 405 aligned pairs.  Off PowerPC
    # (measured on x86-64, Zen 5) a hot loop that crossed a 64-byte line
    # ran up to a third slower, so that time moved with the routine's
    # offset and with unrelated edits; starting a line, the layout is the
    # compiler's in every program, and the loops of the sets held in
    # registers each fit in one line.
    $<IF:$<STREQUAL:${CMAKE_SYSTEM_PROCESSOR},powerpc>,-falign-functions=32,-falign-functions=64>
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=/usr/src
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=/usr/obj
    # clang on ppc32: the set's packing loop stays a loop (code size), a
    # test of several compares is a branch each, not a chain of CR ors
    # that each wait for the last (about 1.6 cycles a byte per or on the
    # 7450), and each path keeps its own exits: merged, one path's loops
    # leave by a branch backward, which the e300 and the 405 guess taken,
    # wrongly on every token (words, protocols).
    $<$<AND:$<CXX_COMPILER_ID:Clang>,$<STREQUAL:${CMAKE_SYSTEM_PROCESSOR},powerpc>>:-fno-unroll-loops>
    $<$<AND:$<CXX_COMPILER_ID:Clang>,$<STREQUAL:${CMAKE_SYSTEM_PROCESSOR},powerpc>>:SHELL:-mllvm -jump-is-expensive=false -mllvm -enable-tail-merge=false>
    -Wall -Wextra -Wpedantic)

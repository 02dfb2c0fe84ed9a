# SPDX-License-Identifier: BSD-3-Clause
# Checks of what the build ships, run as tests: the object's properties,
# reproducibility, the header with every standard, the installed tree used
# by consumers, and the manual page.

# What the object must say it is, per target: class, byte order, machine.
set(RETOK_ELF_powerpc ELF32 "big endian" PowerPC)
set(RETOK_ELF_x86_64 ELF64 "little endian" "Advanced Micro Devices X86-64")
set(RETOK_ELF_s390x ELF64 "big endian" "IBM S/390")
set(RETOK_ELF_mips64 ELF64 "big endian" "MIPS R3000")
set(RETOK_ELF_aarch64 ELF64 "little endian" AArch64)
set(RETOK_ELF_mips ELF32 "big endian" "MIPS R3000")
set(RETOK_ELF_arm ELF32 "little endian" ARM)
set(RETOK_ELF_i686 ELF32 "little endian" "Intel 80386")
if(NOT DEFINED RETOK_ELF_${CMAKE_SYSTEM_PROCESSOR})
    message(FATAL_ERROR "No object checks for ${CMAKE_SYSTEM_PROCESSOR}")
endif()
list(GET RETOK_ELF_${CMAKE_SYSTEM_PROCESSOR} 0 elf_class)
list(GET RETOK_ELF_${CMAKE_SYSTEM_PROCESSOR} 1 elf_data)
list(GET RETOK_ELF_${CMAKE_SYSTEM_PROCESSOR} 2 elf_machine)
set(RETOK_ELF --class ${elf_class} --data ${elf_data} --machine ${elf_machine})
list(APPEND RETOK_ELF --optimize ${RETOK_ROUTINE_OPTIMIZE})
# Any frame on s390x holds the 160-byte register save area its ABI gives
# every frame; the routine's own part stays as small.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL s390x)
    list(APPEND RETOK_ELF --max-frame 224)
endif()
if(CMAKE_SYSTEM_PROCESSOR STREQUAL powerpc)
    # The target's code stays within 3.5 KiB, a function a path; compiled
    # for size, the plain walk within 160 bytes.
    if(RETOK_PREFER_SIZE)
        list(APPEND RETOK_ELF --max-text 160)
    else()
        list(APPEND RETOK_ELF --max-text 3584)
    endif()
endif()
# clang records its switches only with its whole command line, paths
# included, which the shipped object may not hold: this copy of it does.
if(CMAKE_CXX_COMPILER_ID STREQUAL Clang)
    retok_routine_object(retok_switches_object ${RETOK_ROUTINE_SOURCE}
        $<TARGET_PROPERTY:retok_object,COMPILE_DEFINITIONS>)
    target_compile_options(retok_switches_object PRIVATE -grecord-command-line)
    set(RETOK_SWITCHES --switches-object $<TARGET_OBJECTS:retok_switches_object>)
endif()
add_test(NAME object.properties
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/checks/check-object
        --readelf ${RETOK_READELF}
        --object $<TARGET_OBJECTS:retok_object>
        --shared $<TARGET_FILE:retok_shared>
        --source-dir ${PROJECT_SOURCE_DIR}
        --build-dir ${PROJECT_BINARY_DIR}
        --compiler-id ${CMAKE_CXX_COMPILER_ID}
        ${RETOK_ELF} ${RETOK_SWITCHES})

# The routine's code, path by path, as recorded for the presets whose
# figures are recorded: a change shows which paths it moved.  Where the
# paths are functions of their own (GCC on ppc32, x86-64), a change to one
# path's source, one instruction more, must leave every other's code as
# it was.
set(RETOK_PATHS_RECORD ${CMAKE_CURRENT_SOURCE_DIR}/paths/${RETOK_PRESET}.txt)
if(RETOK_PRESET AND EXISTS ${RETOK_PATHS_RECORD} AND NOT RETOK_CHECKING)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(RETOK_CHECK_PATHS ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/checks/check-paths
        --objdump ${CMAKE_OBJDUMP})
    add_test(NAME object.paths
        COMMAND ${RETOK_CHECK_PATHS} --object $<TARGET_OBJECTS:retok_object>
            --check ${RETOK_PATHS_RECORD})
    if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
        set(RETOK_SCRATCH_DIR ${CMAKE_CURRENT_BINARY_DIR}/paths)
        execute_process(
            COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/checks/check-paths
                --scratch --source ${RETOK_ROUTINE_SOURCE} --out ${RETOK_SCRATCH_DIR}
            OUTPUT_VARIABLE RETOK_PATH_NAMES OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${RETOK_ROUTINE_SOURCE})
        string(REPLACE "\n" ";" RETOK_PATH_NAMES "${RETOK_PATH_NAMES}")
        set(RETOK_CHANGED)
        foreach(name IN LISTS RETOK_PATH_NAMES)
            retok_routine_object(retok_path_${name} ${RETOK_SCRATCH_DIR}/${name}.cpp)
            list(APPEND RETOK_CHANGED ${name}=$<TARGET_OBJECTS:retok_path_${name}>)
        endforeach()
        add_test(NAME object.paths_alone
            COMMAND ${RETOK_CHECK_PATHS} --object $<TARGET_OBJECTS:retok_object>
                --alone ${RETOK_CHANGED})
    endif()
endif()

# The relocation check itself, on objects built to pass and to fail it: a
# constant in a read-only pool (as x86-64 keeps a double) is accepted, a
# relocation against writable data is not.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL x86_64)
    foreach(probe pool writable)
        add_library(retok_relocation_probe_${probe} OBJECT relocation_probe.c)
        set_target_properties(retok_relocation_probe_${probe} PROPERTIES
            POSITION_INDEPENDENT_CODE ON)
        add_test(NAME object.relocation_check_${probe}
            COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/checks/check-object
                --readelf ${RETOK_READELF}
                --object $<TARGET_OBJECTS:retok_relocation_probe_${probe}>
                --shared $<TARGET_OBJECTS:retok_relocation_probe_${probe}>
                --source-dir ${PROJECT_SOURCE_DIR} --build-dir ${PROJECT_BINARY_DIR}
                --compiler-id ${CMAKE_CXX_COMPILER_ID} ${RETOK_ELF})
    endforeach()
    target_compile_definitions(retok_relocation_probe_writable PRIVATE WRITABLE)
    # The probes fail other checks; only the relocation line is read.
    set_tests_properties(object.relocation_check_pool PROPERTIES PASS_REGULAR_EXPRESSION
        "\nok +no relocation against the code \\(constants in a read-only pool: [^)]*rodata")
    set_tests_properties(object.relocation_check_writable PROPERTIES PASS_REGULAR_EXPRESSION
        "\nFAILED +no relocation against the code but to read-only data: [^\n]*bss")
endif()

# The W^X check itself, on shared objects linked to fail it: one with its
# code in a writable segment, one with an executable stack.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL x86_64)
    set(RETOK_WX_PROBES
        writable_code "-Wl,--omagic" "a LOAD segment is writable and executable"
        exec_stack "-Wl,-z,execstack" "executable stack")
    while(RETOK_WX_PROBES)
        list(POP_FRONT RETOK_WX_PROBES probe link_flag failure)
        add_library(retok_wx_probe_${probe} SHARED relocation_probe.c)
        # Linked so on purpose: the linker need not say so in every build.
        target_link_options(retok_wx_probe_${probe} PRIVATE -nostdlib ${link_flag}
            -Wl,--no-warn-rwx-segments -Wl,--no-warn-execstack)
        add_test(NAME object.wx_check_${probe}
            COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/checks/check-wx --readelf ${RETOK_READELF}
                $<TARGET_FILE:retok_wx_probe_${probe}>)
        set_tests_properties(object.wx_check_${probe} PROPERTIES
            PASS_REGULAR_EXPRESSION "FAILED +[^\n]*: ${failure}")
    endwhile()
endif()

# The header, the installed tree and reproducible builds test the packaging
# rather than the code; the host and ppc32 run them, the ports do not.
if(RETOK_PACKAGING_CHECKS)
    # The header with every standard, before and after the system's own; on the
    # host with both GCC and clang.
    # Each compiler as a command, with the flags a cross toolchain gives it.
    string(JOIN " " RETOK_CC ${CMAKE_C_COMPILER} ${RETOK_TARGET_COMPILER_FLAGS})
    string(JOIN " " RETOK_CXX ${CMAKE_CXX_COMPILER} ${RETOK_TARGET_COMPILER_FLAGS})
    if(CMAKE_CROSSCOMPILING)
        set(RETOK_HEADER_COMPILERS --c ${RETOK_CC} --cxx ${RETOK_CXX})
    else()
        foreach(tool gcc g++ clang clang++)
            find_program(RETOK_${tool}_PATH ${tool} REQUIRED)
        endforeach()
        set(RETOK_HEADER_COMPILERS --c ${RETOK_gcc_PATH} --cxx ${RETOK_g++_PATH}
            --c ${RETOK_clang_PATH} --cxx ${RETOK_clang++_PATH})
    endif()
    add_test(NAME header.standards
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/checks/check-header
            --include ${PROJECT_SOURCE_DIR}/include ${RETOK_HEADER_COMPILERS})

    # Two clones at different paths build the same bytes.
    if(RETOK_PRESET)
        add_test(NAME object.reproducible
            COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/checks/check-reproducible
                --source-dir ${PROJECT_SOURCE_DIR} --preset ${RETOK_PRESET})
    endif()

    # The installed tree, used through find_package and pkg-config; on the
    # host and ppc32 also the library built alone, as the README builds it.
    set(RETOK_INSTALL_ARGS --source-dir ${PROJECT_SOURCE_DIR}
        --cc ${RETOK_CC} --cxx ${RETOK_CXX} --readelf ${RETOK_READELF})
    if(CMAKE_TOOLCHAIN_FILE)
        list(APPEND RETOK_INSTALL_ARGS --toolchain ${CMAKE_TOOLCHAIN_FILE})
    endif()
    list(APPEND RETOK_INSTALL_ARGS --run ${CMAKE_CROSSCOMPILING_EMULATOR})
    add_test(NAME install.consumers
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/checks/check-install
            --build-dir ${PROJECT_BINARY_DIR} ${RETOK_INSTALL_ARGS})
    if(RETOK_PRESET STREQUAL host OR RETOK_PRESET STREQUAL ppc32)
        add_test(NAME install.library_only
            COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/checks/check-install
                --library-only ${RETOK_INSTALL_ARGS})
    endif()

    # The Debian packages (debian/), for this machine's architecture and
    # cross-built for 32-bit PowerPC.  Debian builds them with GCC, as the
    # presets build the library (RelWithDebInfo, the routine's own flags), so
    # the host build configured so is the one whose object the native
    # package must reproduce.
    if(NOT CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER_ID STREQUAL GNU
            AND CMAKE_BUILD_TYPE STREQUAL RelWithDebInfo
            AND NOT RETOK_PREFER_SIZE AND NOT RETOK_CHECKING)
        foreach(tool dpkg dpkg-buildpackage lintian)
            find_program(RETOK_${tool}_PATH ${tool} REQUIRED)
        endforeach()
        execute_process(COMMAND ${RETOK_dpkg_PATH} --print-architecture
            OUTPUT_VARIABLE RETOK_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        add_test(NAME debian.packages
            COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/checks/check-debian
                --source-dir ${PROJECT_SOURCE_DIR} --work-dir ${PROJECT_BINARY_DIR}/debian-packages
                --version ${PROJECT_VERSION} --readelf ${RETOK_READELF}
                --cc ${CMAKE_C_COMPILER} --cxx ${CMAKE_CXX_COMPILER}
                --host-object $<TARGET_OBJECTS:retok_object>
                --arch ${RETOK_DEB_ARCH} ${RETOK_ELF_${CMAKE_SYSTEM_PROCESSOR}}
                --arch powerpc ${RETOK_ELF_powerpc})
    endif()
endif()

find_program(RETOK_MANDOC mandoc REQUIRED)
add_test(NAME manual.lint
    COMMAND ${RETOK_MANDOC} -Tlint -Wwarning ${PROJECT_SOURCE_DIR}/lib/libc/string/strtok_r.3)
# mandoc exits 0 on style notes alone; any output at warning level fails.
set_tests_properties(manual.lint PROPERTIES FAIL_REGULAR_EXPRESSION ".")

# SPDX-License-Identifier: BSD-3-Clause
# What `cmake --install` puts in the prefix: the header, both libraries, a
# CMake package, a pkg-config file and the manual page.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(RETOK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/retok)
set(RETOK_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES include/retok.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS retok_static retok_shared EXPORT retokTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT retokTargets NAMESPACE retok:: DESTINATION ${RETOK_CMAKE_DIR})

configure_package_config_file(cmake/retokConfig.cmake.in
    ${PROJECT_BINARY_DIR}/retokConfig.cmake INSTALL_DESTINATION ${RETOK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/retokConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/retokConfig.cmake
    ${PROJECT_BINARY_DIR}/retokConfigVersion.cmake DESTINATION ${RETOK_CMAKE_DIR})

# Two pkg-config files: retok links the shared object, retok-static the
# archive by name (-l:libretok.a), into a dynamic program as into a static
# one.  Each names its prefix as the install gives it (cmake --install
# --prefix), so that pkg-config prints plain paths and leaves out the
# system's own, as it cannot for a path made from ${pcfiledir} and "..".
# The prefix is filled in at install time, everything else now.
set(RETOK_PC_PREFIX @RETOK_PC_PREFIX@)
set(RETOK_PC_FILES)
foreach(pc "retok;-lretok;" "retok-static;-l:libretok.a; (static archive)")
    list(GET pc 0 RETOK_PC_NAME)
    list(GET pc 1 RETOK_PC_LIB)
    list(GET pc 2 RETOK_PC_WHICH)
    configure_file(cmake/retok.pc.in ${PROJECT_BINARY_DIR}/pc/${RETOK_PC_NAME}.pc.in @ONLY)
    list(APPEND RETOK_PC_FILES ${PROJECT_BINARY_DIR}/pc/${RETOK_PC_NAME}.pc)
endforeach()
# Each path in brackets, so that a build tree whose path holds a space
# keeps it one argument.
set(RETOK_PC_ITEMS)
foreach(pc ${RETOK_PC_FILES})
    string(APPEND RETOK_PC_ITEMS " [==[${pc}]==]")
endforeach()
install(CODE "
    set(RETOK_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    foreach(pc IN ITEMS${RETOK_PC_ITEMS})
        configure_file(\"\${pc}.in\" \"\${pc}\" @ONLY)
    endforeach()")
install(FILES ${RETOK_PC_FILES} DESTINATION ${RETOK_PKGCONFIG_DIR})

install(FILES lib/libc/string/strtok_r.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

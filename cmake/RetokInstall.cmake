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

# The .pc file finds the prefix from its own place, so the tree can move.
file(RELATIVE_PATH RETOK_PC_TO_PREFIX /${RETOK_PKGCONFIG_DIR} /)
configure_file(cmake/retok.pc.in ${PROJECT_BINARY_DIR}/retok.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/retok.pc DESTINATION ${RETOK_PKGCONFIG_DIR})

install(FILES lib/libc/string/strtok_r.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

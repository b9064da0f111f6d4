# The Debian package, made by CPack's DEB generator from the install rules (cmake/install.cmake):
#   cmake --build BUILD --target package   ->  BUILD/package/corvandel_<version>_<arch>.deb
# One package of the components `program`, `readme` and `debian`, under /usr, stripped, with its
# dependencies computed from the installed binaries by dpkg-shlibdeps (cmake/deb_shlibdeps.cmake:
# the program's libraries are Depends, its run-time modules' libraries Recommends). The version
# is the project's. Built with the same SOURCE_DATE_EPOCH, the package is the same byte for byte
# (./release.sh builds it; docs/install.md).
find_program(CORVANDEL_DPKG dpkg)
if(NOT CORVANDEL_DPKG)
  return()  # not a Debian machine: no package target
endif()
# The machine's architecture, unless a cross-building toolchain file names the target's
# (cmake/aarch64-linux-gnu.cmake: arm64).
if(NOT CORVANDEL_DEB_ARCH)
  execute_process(COMMAND ${CORVANDEL_DPKG} --print-architecture
    OUTPUT_VARIABLE CORVANDEL_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvandel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "CORVANDEL")
set(CPACK_PACKAGE_CONTACT "${CORVANDEL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_COMPONENTS_ALL program readme debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)  # the components above in one package
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual demo of a night street wall")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "CORVANDEL is a real-time demo of about six and a half minutes: ten scenes
of procedurally generated graphics on a 320x200, 256-colour screen, with
sound synthesized by the program itself.
.
It plays in a window with sound, or records itself with /REC, with or
without a display: to .avi (ZMBV and PCM), .mp4 (H.264 and AAC), .webm
(AV1 and Opus), or the sound alone to .wav, .flac or .opus.")
set(CPACK_DEBIAN_FILE_NAME corvandel_${PROJECT_VERSION}_${CORVANDEL_DEB_ARCH}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CORVANDEL_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)  # not games: a show, and no program in /usr/games
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CORVANDEL_MAINTAINER}")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps runs in cmake/deb_shlibdeps.cmake instead of CPack's own pass, which would put
# the modules' libraries in Depends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

# The ELF files the package holds, for dpkg-shlibdeps: the program, then the modules.
set(CORVANDEL_DEB_MODULE_FILES)
foreach(module ${CORVANDEL_MODULES})
  list(APPEND CORVANDEL_DEB_MODULE_FILES "$<TARGET_FILE:${module}>")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/deb_elf_files.cmake CONTENT
"set(CORVANDEL_DEB_PROGRAM \"$<TARGET_FILE:corvandel>\")
set(CORVANDEL_DEB_MODULES \"${CORVANDEL_DEB_MODULE_FILES}\")
")
set(CORVANDEL_DEB_ELF_FILES ${CMAKE_BINARY_DIR}/deb_elf_files.cmake)
set(CORVANDEL_DEB_WORK ${CMAKE_BINARY_DIR}/shlibdeps)
configure_file(${CMAKE_SOURCE_DIR}/cmake/deb_shlibdeps.cmake
  ${CMAKE_BINARY_DIR}/deb_shlibdeps.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/deb_shlibdeps.cmake)
# The strip of the target's binutils (a cross-built package's binaries are not this machine's).
set(CPACK_CORVANDEL_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_prepare.cmake)

include(CPack)

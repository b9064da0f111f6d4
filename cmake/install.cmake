# What `cmake --install` puts under the prefix: the program, its man page (section 6, games and
# demos), the desktop entry with the icon the pictures tool draws from the show, the AppStream
# description, and the README and LICENSE. The developer tools stay in the build tree.
#
# Components: `program` (the program, its run-time modules, desktop entry, icons, AppStream
# file), `manual` (the man page as written), `readme`, `license`; the Debian package
# (cmake/package.cmake) takes `program` and `readme` with `debian` instead of the others: the man
# page compressed, the changelog and the copyright file in Debian's formats. `debian` is left out
# of a plain install.
include(GNUInstallDirs)

# The AppStream id (reverse domain name) and the date of this version, for the AppStream file and
# the package's changelog. The date honours SOURCE_DATE_EPOCH (the release takes it from the
# commit), else it is the day of the configure.
set(CORVANDEL_APP_ID org.corvandel.corvandel)
set(CORVANDEL_MAINTAINER "Seed 56a4d34e maintainers <maintainers@users.noreply.c-seed-56a4d34e.example>"
  CACHE STRING "The package's maintainer, as Debian writes it: Name <address>")
string(TIMESTAMP CORVANDEL_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP CORVANDEL_RELEASE_STAMP "%a, %d %b %Y %H:%M:%S +0000" UTC)

# Modules the program loads at run time (dlopen) when a feature asks for them, such as the MP4
# and WebM recorder on FFmpeg's libraries: every target named in CORVANDEL_MODULES (set before
# this file is included) is installed in lib/corvandel. The package recommends, rather than
# depends on, the libraries they link (see cmake/deb_shlibdeps.cmake), so the program installs
# and runs without them.
set(CORVANDEL_MODULE_DIR lib/corvandel)
if(NOT DEFINED CORVANDEL_MODULES)
  set(CORVANDEL_MODULES)
endif()

set(CORVANDEL_ICON_SIZES 16 24 32 48 64 128 256)
set(CORVANDEL_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(CORVANDEL_ICONS)
foreach(size ${CORVANDEL_ICON_SIZES})
  list(APPEND CORVANDEL_ICONS ${CORVANDEL_ICON_DIR}/corvandel-${size}.png)
endforeach()
add_custom_command(OUTPUT ${CORVANDEL_ICONS}
  COMMAND corvandel-pictures --icons ${CORVANDEL_ICON_DIR} > /dev/null
  DEPENDS corvandel-pictures
  COMMENT "Drawing the icon")
add_custom_target(corvandel_icons ALL DEPENDS ${CORVANDEL_ICONS})

configure_file(${CMAKE_SOURCE_DIR}/data/corvandel.6.in ${CMAKE_BINARY_DIR}/corvandel.6 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/corvandel.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/${CORVANDEL_APP_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
# Debian's man pages and changelogs are compressed with gzip -9, without a name or time stamp.
set(CORVANDEL_GZIPPED)
foreach(plain corvandel.6 debian/changelog)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${plain}.gz
    COMMAND gzip -n -9 -c ${CMAKE_BINARY_DIR}/${plain} > ${CMAKE_BINARY_DIR}/${plain}.gz
    DEPENDS ${CMAKE_BINARY_DIR}/${plain}
    VERBATIM)
  list(APPEND CORVANDEL_GZIPPED ${CMAKE_BINARY_DIR}/${plain}.gz)
endforeach()
add_custom_target(corvandel_gzipped ALL DEPENDS ${CORVANDEL_GZIPPED})

install(TARGETS corvandel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
foreach(module ${CORVANDEL_MODULES})
  install(TARGETS ${module} LIBRARY DESTINATION ${CORVANDEL_MODULE_DIR} COMPONENT program)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/data/corvandel.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT program)
foreach(size ${CORVANDEL_ICON_SIZES})
  install(FILES ${CORVANDEL_ICON_DIR}/corvandel-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
    RENAME corvandel.png COMPONENT program)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/${CORVANDEL_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo COMPONENT program)

install(FILES ${CMAKE_BINARY_DIR}/corvandel.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
  COMPONENT manual)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT readme)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)

install(FILES ${CMAKE_BINARY_DIR}/corvandel.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
  COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz ${CMAKE_SOURCE_DIR}/data/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

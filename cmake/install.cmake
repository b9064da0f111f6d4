# What `cmake --install` puts under the prefix: the program, its man page (section 6, games and
# demos), the desktop entry with the icon the pictures tool draws from the show, and the README
# and LICENSE. The developer tools stay in the build tree.
include(GNUInstallDirs)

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

install(TARGETS corvandel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET corvandel_export)
  install(TARGETS corvandel_export LIBRARY DESTINATION ${CORVANDEL_EXPORT_LIBDIR})
endif()
configure_file(${CMAKE_SOURCE_DIR}/data/corvandel.6.in ${CMAKE_BINARY_DIR}/corvandel.6 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/corvandel.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/data/corvandel.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
foreach(size ${CORVANDEL_ICON_SIZES})
  install(FILES ${CORVANDEL_ICON_DIR}/corvandel-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
    RENAME corvandel.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

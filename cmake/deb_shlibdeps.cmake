# Read by cpack before it makes the Debian package (CPACK_PROJECT_CONFIG_FILE, configured by
# cmake/package.cmake): the package's dependencies, computed by dpkg-shlibdeps from the built
# binaries. The program's shared libraries become Depends; the libraries of the modules the
# program loads at run time (lib/corvandel) become Recommends, so that the package installs and
# plays without them.
if(CPACK_GENERATOR STREQUAL "DEB")
  include(@CORVANDEL_DEB_ELF_FILES@)
  set(work @CORVANDEL_DEB_WORK@)
  # dpkg-shlibdeps wants a source package's debian/control where it runs.
  file(MAKE_DIRECTORY ${work}/debian)
  file(WRITE ${work}/debian/control "")
  set(args -O -e${CORVANDEL_DEB_PROGRAM})
  if(CORVANDEL_DEB_MODULES)
    list(APPEND args -dRecommends)
    foreach(module ${CORVANDEL_DEB_MODULES})
      list(APPEND args -e${module})
    endforeach()
  endif()
  execute_process(COMMAND dpkg-shlibdeps ${args} WORKING_DIRECTORY ${work}
    OUTPUT_VARIABLE substvars ERROR_VARIABLE problems RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-shlibdeps ${args}: status ${status}\n${problems}")
  endif()
  # It reads the built binaries, not the package's copies: that warning says no more.
  string(REGEX REPLACE "dpkg-shlibdeps: warning: binaries to analyze should already be installed in their package's directory\n?" "" problems "${problems}")
  if(NOT problems STREQUAL "")
    message(WARNING "${problems}")
  endif()
  if(substvars MATCHES "shlibs:Depends=([^\n]*)")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
  else()
    message(FATAL_ERROR "dpkg-shlibdeps found no dependencies of ${CORVANDEL_DEB_PROGRAM}")
  endif()
  if(substvars MATCHES "shlibs:Recommends=([^\n]*)")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${CMAKE_MATCH_1}")
  endif()
  message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
  if(CPACK_DEBIAN_PACKAGE_RECOMMENDS)
    message(STATUS "Recommends: ${CPACK_DEBIAN_PACKAGE_RECOMMENDS}")
  endif()
endif()

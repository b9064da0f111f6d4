# Run by cpack on the package's files before it packs them (CPACK_PRE_BUILD_SCRIPTS, set by
# cmake/package.cmake). The binaries, stripped already, lose the sections Debian strips too (the
# compiler's .comment and .note, as dh_strip does). With SOURCE_DATE_EPOCH set, every file and
# folder gets that time, so that the package carries the times of neither this build nor this
# checkout.
file(GLOB_RECURSE corvandel_binaries ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
list(FILTER corvandel_binaries INCLUDE REGEX "/usr/(bin/[^/]+|lib/corvandel/.+)$")
if(NOT corvandel_binaries)
  message(FATAL_ERROR "no program in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
if(NOT CPACK_CORVANDEL_STRIP)
  set(CPACK_CORVANDEL_STRIP strip)
endif()
foreach(binary ${corvandel_binaries})
  execute_process(COMMAND ${CPACK_CORVANDEL_STRIP} --remove-section=.comment --remove-section=.note ${binary}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not strip ${binary}")
  endif()
endforeach()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -exec
                          touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not set the package's file times")
  endif()
endif()

# Run by cpack on the package's files before it packs them (CPACK_PRE_BUILD_SCRIPTS, set by
# cmake/package.cmake): with SOURCE_DATE_EPOCH set, every file and folder gets that time, so that
# the package does not carry the times of this build or this checkout.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -exec
                          touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not set the package's file times")
  endif()
endif()

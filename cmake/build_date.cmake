# The build date that --version and the credits print, "25/11/2026 - 22:43": written at every
# build into build_date.h in the build tree, and only when its text changed, so that a new date
# (a new minute, or another SOURCE_DATE_EPOCH) compiles src/core/version.cpp again and nothing
# else. With SOURCE_DATE_EPOCH set at build time the date is that time in UTC, else the build's
# local time. corvandel_build_date(TARGET) makes TARGET's sources see the header.
set(CORVANDEL_BUILD_DATE_DIR ${CMAKE_BINARY_DIR}/generated)
add_custom_target(corvandel_build_date
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${CORVANDEL_BUILD_DATE_DIR}/build_date.h
          -P ${CMAKE_SOURCE_DIR}/cmake/build_date_write.cmake
  BYPRODUCTS ${CORVANDEL_BUILD_DATE_DIR}/build_date.h
  COMMENT "Dating the build"
  VERBATIM)

function(corvandel_build_date target)
  add_dependencies(${target} corvandel_build_date)
  target_include_directories(${target} PRIVATE ${CORVANDEL_BUILD_DATE_DIR})
endfunction()

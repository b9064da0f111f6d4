# The build date the credits print (__DATE__ and __TIME__ in src/text/text_draw.cpp). With
# SOURCE_DATE_EPOCH set, the build passes that date to the file itself, as GCC would write it
# ("Nov 14 2023", "22:13:20", UTC): so a date that changes recompiles the file (neither Ninja nor
# the compiler cache sees a change of the variable alone), and Emscripten's clang, which ignores
# the variable, writes it too.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP corvandel_month "%b" UTC)
  string(TIMESTAMP corvandel_day "%d" UTC)
  string(TIMESTAMP corvandel_year "%Y" UTC)
  string(TIMESTAMP corvandel_time "%H:%M:%S" UTC)
  string(REGEX REPLACE "^0" " " corvandel_day "${corvandel_day}")
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/text/text_draw.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS "__DATE__=\"${corvandel_month} ${corvandel_day} ${corvandel_year}\""
                        "__TIME__=\"${corvandel_time}\"")
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/text/text_draw.cpp APPEND PROPERTY
    COMPILE_OPTIONS -Wno-builtin-macro-redefined)
endif()

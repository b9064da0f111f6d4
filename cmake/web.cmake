# The browser build: the show on the page's machine (src/platform/web/) instead of SDL2, built
# with Emscripten into a static folder, site/: index.html, address.js (the address read),
# page.js and its modules (display.js, sound.js, seekbar.js, input.js, capture.js),
# card_worklet.js (the sound's AudioWorklet), corvandel.js (the glue) and
# corvandel.wasm, for hosting; and the same page as one file, corvandel.html, for opening from
# disk. The entry point is the desktop's (src/main.cpp); the page turns its address into the
# command line. The show's waits return to the browser through Asyncify; no
# Emscripten port is used. Configure with `emcmake cmake -S . -B build/web -G Ninja`, or let
# web.sh do it all.
file(GLOB_RECURSE CORVANDEL_WEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
# The window's machines (SDL2, Windows), the picture and title they share and their
# screenshots are the desktop's; a page records nothing but what the AVI path would (no FFmpeg).
list(REMOVE_ITEM CORVANDEL_WEB_SOURCES ${CMAKE_SOURCE_DIR}/src/platform/sdl.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/windows.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/host_windows.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/screenshot.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/window_picture.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/window_title.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/screenshot_libpng.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/screenshot_zlib.cpp
     ${CMAKE_SOURCE_DIR}/src/record/video_export_ffmpeg.cpp
     ${CMAKE_SOURCE_DIR}/src/record/video_export_module.cpp)
# The SDL2 window's other files and the Windows system's are the desktop's too.
list(FILTER CORVANDEL_WEB_SOURCES EXCLUDE REGEX "/src/platform/(sdl[a-z_]*|windows[a-z_]*|[a-z_]*_windows)\\.cpp$")
# The export module's own sources (FFmpeg's side of the MP4 and WebM) are not the page's.
list(FILTER CORVANDEL_WEB_SOURCES EXCLUDE REGEX "/src/record/export_[a-z]+\\.cpp$")
# The window's scaling and monitor look in C++; the page draws them itself (display.js).
list(FILTER CORVANDEL_WEB_SOURCES EXCLUDE REGEX "/src/platform/present(_export)?\\.cpp$")
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/core/version.cpp PROPERTIES
  COMPILE_DEFINITIONS "CORVANDEL_VERSION_TEXT=\"${PROJECT_VERSION}\"")

include(${CMAKE_SOURCE_DIR}/cmake/build_date.cmake)

set(CORVANDEL_SITE ${CMAKE_BINARY_DIR}/site)
add_executable(corvandel ${CORVANDEL_WEB_SOURCES})
target_include_directories(corvandel PRIVATE ${CMAKE_SOURCE_DIR}/src)
corvandel_build_date(corvandel)
target_compile_options(corvandel PRIVATE ${CORVANDEL_WARNINGS} -fno-exceptions -Os)
set_target_properties(corvandel PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CORVANDEL_SITE})
target_link_options(corvandel PRIVATE
  -fno-exceptions
  -Os
  -sENVIRONMENT=web
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH
  -sINITIAL_MEMORY=33554432
  -sEXPORTED_FUNCTIONS=_main,_web_audio_pull,_web_escape,_web_seek,_web_speed,_web_position,_web_map
  -sEXPORTED_RUNTIME_METHODS=FS,ENV,UTF8ToString)

# The page beside the program.
set(CORVANDEL_PAGE)
foreach(page_file index.html address.js page.js display.js sound.js seekbar.js input.js capture.js
                  card_worklet.js)
  add_custom_command(OUTPUT ${CORVANDEL_SITE}/${page_file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/src/platform/web/${page_file}
            ${CORVANDEL_SITE}/${page_file}
    DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/web/${page_file})
  list(APPEND CORVANDEL_PAGE ${CORVANDEL_SITE}/${page_file})
endforeach()
add_custom_target(corvandel_page ALL DEPENDS ${CORVANDEL_PAGE})

# The page as one file, build/web/corvandel.html: the site's page with address.js, the modules, the
# worklet and the program inline (cmake/single_page.py), at most 500 kB (500,000 bytes), for opening from
# disk.
set(CORVANDEL_SINGLE_PAGE_MAX 500000)
find_program(CORVANDEL_PYTHON3 python3 REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/corvandel.html
  COMMAND ${CORVANDEL_PYTHON3} ${CMAKE_SOURCE_DIR}/cmake/single_page.py ${CORVANDEL_SITE}
          ${CMAKE_BINARY_DIR}/corvandel.html ${CORVANDEL_SINGLE_PAGE_MAX}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/single_page.py corvandel ${CORVANDEL_PAGE}
  VERBATIM)
add_custom_target(corvandel_single_page ALL DEPENDS ${CMAKE_BINARY_DIR}/corvandel.html)

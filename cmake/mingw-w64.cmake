# Cross-building the Windows program on Debian with its mingw-w64 compiler (the POSIX threads
# flavour, whose std::thread and std::mutex work): `cmake -DCMAKE_TOOLCHAIN_FILE=...`, or let
# windows.sh do it all.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CORVANDEL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVANDEL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVANDEL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVANDEL_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CORVANDEL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

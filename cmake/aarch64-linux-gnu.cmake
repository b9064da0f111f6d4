# Cross-building the ARM64 Linux program on Debian (x86-64) with crossbuild-essential-arm64 and
# the arm64 -dev packages of multiarch (tools/install-deps.sh arm64): `cmake
# -DCMAKE_TOOLCHAIN_FILE=...`, or let arm64.sh do it all. The arm64 libraries and their
# pkg-config files live in the multiarch folders (/usr/lib/aarch64-linux-gnu), the C library
# and the compiler's own in /usr/aarch64-linux-gnu. The programs it builds run here under
# qemu-aarch64-static with no -L: the arm64 C library of multiarch (libc6:arm64, pulled in by
# the -dev packages) brings /lib/ld-linux-aarch64.so.1, and that loader goes with the libc.so.6
# it finds in /lib/aarch64-linux-gnu. With -L /usr/aarch64-linux-gnu the cross toolchain's older
# loader would load multiarch's newer libc.so.6, whose private layout differs: the first
# pthread_create loops for ever.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CORVANDEL_CROSS aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${CORVANDEL_CROSS}-gcc)
set(CMAKE_CXX_COMPILER ${CORVANDEL_CROSS}-g++)
set(CMAKE_STRIP ${CORVANDEL_CROSS}-strip)
set(CMAKE_OBJCOPY ${CORVANDEL_CROSS}-objcopy)
set(CMAKE_LIBRARY_ARCHITECTURE ${CORVANDEL_CROSS})
set(CMAKE_FIND_ROOT_PATH /usr/${CORVANDEL_CROSS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# The multiarch folders are under /usr, shared with the build machine's own: search both roots
# for libraries and headers, and CMake picks the aarch64-linux-gnu folders by the architecture.
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# pkg-config reads the arm64 .pc files only (the -dev packages install them in the multiarch
# folder), never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CORVANDEL_CROSS}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# The Debian architecture of the package (cmake/package.cmake).
set(CORVANDEL_DEB_ARCH arm64 CACHE STRING "Debian architecture of the package")
# Tests and tools built here run through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)

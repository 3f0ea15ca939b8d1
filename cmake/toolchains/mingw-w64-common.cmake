# Shared part of the MinGW-w64 cross toolchains; the architecture files set
# MINGW_TRIPLET and include this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

# The posix thread variant: std::thread and std::mutex come from winpthreads.
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks only at the target's own .pc files, so that the host's libraries
# (libdeflate, isa-l) are never taken for the target's.
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig:${CMAKE_FIND_ROOT_PATH}/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained .exe: libgcc, libstdc++, winpthreads and zlib linked in, nothing to
# ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)

# Test executables are run through Wine when ctest runs them (64-bit Wine for x86_64,
# the loader that also starts 32-bit programs for i686).
find_program(COMPACTADOR_WINE NAMES ${MINGW_WINE} PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(COMPACTADOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${COMPACTADOR_WINE})
endif()

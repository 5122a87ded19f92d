# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers, against the static
# libraries and Qt that scripts/windows-toolchain.sh installs into its prefix.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
# The prefix is ZARVO_WINDOWS_PREFIX (a CMake variable or the environment's), by default the
# script's own default.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZARVO_WINDOWS_TRIPLET x86_64-w64-mingw32)
# The posix-thread compilers: Qt and QCoro need std::thread and std::mutex, which the win32
# flavour lacks.
set(CMAKE_C_COMPILER ${ZARVO_WINDOWS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZARVO_WINDOWS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZARVO_WINDOWS_TRIPLET}-windres)

if(NOT ZARVO_WINDOWS_PREFIX)
  if(DEFINED ENV{ZARVO_WINDOWS_PREFIX} AND NOT "$ENV{ZARVO_WINDOWS_PREFIX}" STREQUAL "")
    set(ZARVO_WINDOWS_PREFIX "$ENV{ZARVO_WINDOWS_PREFIX}")
  else()
    set(ZARVO_WINDOWS_PREFIX "$ENV{HOME}/.cache/zarvo-updater/windows-qt6.4.2")
  endif()
endif()
# try_compile() projects read this file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZARVO_WINDOWS_PREFIX)

# Libraries, headers and packages come from the prefix and the MinGW runtime only; programs
# (moc, rcc, qsb, pkg-config, wine) are the build machine's.
set(CMAKE_FIND_ROOT_PATH ${ZARVO_WINDOWS_PREFIX} /usr/${ZARVO_WINDOWS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${ZARVO_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# Static libraries name their own dependencies under Libs.private (libpng's zlib, libserialport's
# setupapi): ask for those too.
set(PKG_CONFIG_ARGN --static CACHE STRING "Arguments for pkg-config")

# Qt's build tools (moc, rcc, qmlcachegen, qsb...) are Debian's own Qt 6.4.2.
set(QT_HOST_PATH /usr CACHE PATH "Qt installation whose tools run on the build machine")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "The host Qt's CMake packages")

# Programs carry the MinGW runtime (libstdc++, libgcc, winpthread) instead of needing its DLLs.
# Qt's own static-runtime option adds only -Bstatic, with which the driver still links the import
# library of libgcc_s_seh-1.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

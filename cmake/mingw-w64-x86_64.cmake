# Builds for 64-bit Windows with Debian's mingw-w64 cross compilers, the posix
# thread model (std::thread, std::mutex; the win32 model has none), and the GCC
# runtime (libstdc++, libgcc, winpthread) linked in, so that each .exe and .dll
# runs on its own, with nothing beside it but Windows' own DLLs.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Programs of the build are run under wine (CMAKE_CROSSCOMPILING_EMULATOR, the
# way ctest runs the tests), with a prefix of the build's own, KELVANE_WINEPREFIX
# (build folder/wine by default), and each run within KELVANE_WINE_TIMEOUT
# seconds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kelvane_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kelvane_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kelvane_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kelvane_mingw}-windres)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${kelvane_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# winpthread statically too: -static for the link, libstdc++ and libgcc by
# their own flags, so that a DLL of the build carries them as a program does.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

if(NOT DEFINED KELVANE_WINEPREFIX)
  set(KELVANE_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
endif()
set(KELVANE_WINEPREFIX ${KELVANE_WINEPREFIX} CACHE PATH "The wine prefix the build's programs run in")
set(KELVANE_WINE_TIMEOUT 300 CACHE STRING "Seconds a program of the build may run under wine")
find_program(KELVANE_WINE wine)
if(KELVANE_WINE)
  # setarch -R: with the address space laid out at random, wine now and then
  # finds the place of its shared user data taken and ends at once, without a
  # word but for an err: line ("failed to map the shared user data: c0000018"),
  # about one start in ten thousand here; with randomisation off for wine
  # alone, the place is always free. wine names the build machine's files in
  # the character set of the locale, so it runs in a UTF-8 one, whatever the
  # caller's: in the C locale no name beyond ASCII could be made.
  set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${KELVANE_WINEPREFIX} WINEDEBUG=-all LC_ALL=C.UTF-8 timeout -k 10 ${KELVANE_WINE_TIMEOUT} setarch -R ${KELVANE_WINE})
endif()

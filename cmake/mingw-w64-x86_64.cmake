# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers (the posix thread
# model, which GoogleTest needs), and runs what it builds under wine.
# Debian: g++-mingw-w64-x86-64-posix, wine64 (and wine for /usr/bin/wine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries and headers come from the target's tree, programs from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C, C++ and thread runtimes linked in, so that the programs and DLLs run without
# the MinGW DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)

# Debian's 64-bit loader is /usr/lib/wine/wine64; /usr/bin/wine is a wrapper that
# warns on standard error when the 32-bit loader is missing. WINEDEBUG=-all keeps
# wine's own diagnostics off standard error, which the tests compare byte for byte.
# env(1) sets it and then becomes wine, leaving the standard streams as they were
# (`cmake -E env` would reopen a closed standard output). WINEDLLOVERRIDES turns off
# wine's debugger, which a program's crash would start, and which writes its report to
# the program's standard output, where a test reads the program's own.
find_program(AUTOMOBILE_WINE NAMES wine64 wine PATHS /usr/lib/wine
  DOC "wine, to run the Windows programs that this build makes")
find_program(AUTOMOBILE_ENV env DOC "env(1), to run wine with its diagnostics off")
if(AUTOMOBILE_WINE AND AUTOMOBILE_ENV)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${AUTOMOBILE_ENV};WINEDEBUG=-all;WINEDLLOVERRIDES=winedbg.exe=d;${AUTOMOBILE_WINE}")
endif()

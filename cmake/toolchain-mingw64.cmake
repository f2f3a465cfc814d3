# Cross build for 64-bit Windows with Debian's mingw-w64, the variant with POSIX threads
# (std::thread and std::mutex need it). Everything is linked statically (libgcc, libstdc++,
# winpthread), so a program needs no DLL beside it.
#   cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The whole runtime inside each program: winpthread too, which -static alone takes only
# when it is the last library named.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Unit tests run under Wine on the build machine (ctest's emulator).
find_program(RVX_WINE wine)
if(RVX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RVX_WINE})
endif()

# The C library's printf family as the C standard has it (%zu, %lld), not the old runtime's.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)

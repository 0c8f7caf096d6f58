# Cross build for 32-bit Windows with the posix-thread MinGW-w64 compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ZEVRIN_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${ZEVRIN_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEVRIN_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${ZEVRIN_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZEVRIN_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
# The x86 builds are compiled, not run: that would need 32-bit Wine.

# Cross build for 32-bit Windows with the posix-thread MinGW-w64 compilers.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ZEVRIN_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# The x86 builds are compiled, not run: that would need 32-bit Wine.

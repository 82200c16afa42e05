# Cross-build for 32-bit Windows with mingw-w64 on Linux:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/windows-x86.cmake ...
# after `source scripts/windows/paths.sh x86` (see scripts/windows/).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QSCAN_WINDOWS_TRIPLE i686-w64-mingw32)
# On x87, optimised code keeps float intermediates at higher precision and exact float
# arithmetic comes out one step off; every CPU running a current Windows has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/windows-mingw.cmake)

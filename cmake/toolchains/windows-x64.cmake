# Cross-build for 64-bit Windows with mingw-w64 on Linux:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/windows-x64.cmake ...
# after `source scripts/windows/paths.sh x64` (see scripts/windows/).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QSCAN_WINDOWS_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/windows-mingw.cmake)

# Cross-compiles for 32-bit Windows with Debian's mingw-w64, for hosts that run as 32-bit processes.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-tools.cmake)

# Cross-compiles for 32-bit Windows with Debian's mingw-w64, for hosts that run as 32-bit processes.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-tools.cmake)

# Doubles in SSE2 registers, as in the 64-bit build, instead of the x87 unit's 80-bit ones: the
# measures then round alike in both builds, to the last bit. (Every processor that runs a 32-bit
# Windows of today has SSE2.)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

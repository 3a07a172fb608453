# The same cross build with the posix-thread compiler, for the Windows test
# host only: GoogleTest needs std::mutex, which GCC 12 has only there.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)

# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers (posix thread model, so that
# std::thread and std::mutex work). Libraries for the target live under TROMVALE_MINGW_PREFIX
# (built by scripts/build-windows.sh) and in the compiler's own root.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TROMVALE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TROMVALE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TROMVALE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TROMVALE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TROMVALE_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TROMVALE_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Passed on to try_compile projects, which re-read this file.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TROMVALE_MINGW_PREFIX TROMVALE_MINGW_BENCHMARK_PREFIX)

# By default, the libraries that scripts/build-windows.sh built last: it points "current" in its
# cache (~/.cache/tromvale/mingw-deps, or $TROMVALE_DEPS_CACHE) at them, and "benchmark-current"
# at Google Benchmark, which only the benchmarks need (scripts/build-windows.sh --benchmark).
if(DEFINED ENV{TROMVALE_DEPS_CACHE})
    set(_tromvale_deps_cache "$ENV{TROMVALE_DEPS_CACHE}")
else()
    set(_tromvale_deps_cache "$ENV{HOME}/.cache/tromvale/mingw-deps")
endif()
if(NOT TROMVALE_MINGW_BENCHMARK_PREFIX AND EXISTS "${_tromvale_deps_cache}/benchmark-current/.complete")
    file(REAL_PATH "${_tromvale_deps_cache}/benchmark-current" TROMVALE_MINGW_BENCHMARK_PREFIX)
endif()
if(NOT TROMVALE_MINGW_PREFIX)
    if(NOT EXISTS "${_tromvale_deps_cache}/current/.complete")
        message(FATAL_ERROR "No MinGW libpng and libjpeg-turbo in ${_tromvale_deps_cache}/current: "
                            "scripts/build-windows.sh --libraries builds them (or set TROMVALE_MINGW_PREFIX)")
    endif()
    file(REAL_PATH "${_tromvale_deps_cache}/current" TROMVALE_MINGW_PREFIX)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${TROMVALE_MINGW_TRIPLE})
foreach(_tromvale_prefix IN ITEMS "${TROMVALE_MINGW_PREFIX}" "${TROMVALE_MINGW_BENCHMARK_PREFIX}")
    if(_tromvale_prefix)
        list(APPEND CMAKE_FIND_ROOT_PATH "${_tromvale_prefix}")
    endif()
endforeach()

# Programs run on the build machine; libraries, headers and packages come from the target roots,
# except JUCE's CMake package, which lives in the build machine's multiarch folder (its modules
# are sources and its juceaide runs here).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake package")

# Everything links the C and C++ runtimes and winpthread statically: the module then needs only
# the DLLs that come with Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# ctest runs the test programs under Wine, each under a virtual display of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../../tests/support/wine-run.sh")

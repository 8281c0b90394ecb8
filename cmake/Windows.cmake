# The Windows module, cross-built with cmake/toolchains/x86_64-w64-mingw32.cmake: the target's
# image libraries, the version resource and the manifest. (JUCE's VST3 glue marks exactly
# GetPluginFactory, InitDll and ExitDll for export.)

# Only static libraries, so that the module needs nothing but the DLLs that come with Windows.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# Target libraries of other versions (another TROMVALE_MINGW_PREFIX) are looked up afresh.
if(NOT "${TROMVALE_MINGW_PREFIX}" STREQUAL "${TROMVALE_FOUND_MINGW_PREFIX}")
    foreach(found PNG_LIBRARY_RELEASE PNG_LIBRARY_DEBUG PNG_PNG_INCLUDE_DIR
                  JPEG_LIBRARY_RELEASE JPEG_LIBRARY_DEBUG JPEG_INCLUDE_DIR)
        unset(${found} CACHE)
    endforeach()
    set(TROMVALE_FOUND_MINGW_PREFIX "${TROMVALE_MINGW_PREFIX}" CACHE INTERNAL "")
endif()

# Debian's JUCE always uses the system zlib, libpng and libjpeg.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

set(TROMVALE_WINDOWS_DIR "${CMAKE_CURRENT_LIST_DIR}/windows")

function(tromvale_windows_image_libraries target)
    # The shim comes first: it wraps the real <jpeglib.h>.
    target_include_directories(${target} SYSTEM BEFORE PRIVATE "${TROMVALE_WINDOWS_DIR}")
    target_include_directories(${target} SYSTEM PRIVATE ${PNG_INCLUDE_DIRS} ${JPEG_INCLUDE_DIRS})
    target_link_libraries(${target} PRIVATE PNG::PNG JPEG::JPEG ZLIB::ZLIB)
endfunction()

tromvale_windows_image_libraries(Tromvale)
if(TARGET tromvale_host_juce)
    tromvale_windows_image_libraries(tromvale_host_juce)
endif()

# tromvale_windows_manifest(target): the manifest (run as the invoker, common controls 6) in the
# resource a binary of that kind is read from: 2 for a DLL, 1 for an executable.
function(tromvale_windows_manifest target)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(rc "${TROMVALE_WINDOWS_DIR}/application-manifest.rc")
    else()
        set(rc "${TROMVALE_WINDOWS_DIR}/module-manifest.rc")
    endif()
    set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS "${TROMVALE_WINDOWS_DIR}/Tromvale.manifest")
    target_sources(${target} PRIVATE "${rc}")
endfunction()

# JUCE 7.0.5 adds its generated version resource (juceaide rcfile) to apps only; the module gets
# it here through the same helper of JUCE's, with the manifest (the linker adds no default
# manifest). The standalone application gets its version resource from JUCE and the manifest too.
_juce_add_resources_rc(Tromvale Tromvale_VST3)
foreach(binary Tromvale_VST3 Tromvale_Standalone)
    tromvale_windows_manifest(${binary})
    # The static runtimes bring their debug sections along; a release binary carries none.
    target_link_options(${binary} PRIVATE $<$<CONFIG:Release>:-s>)
endforeach()

# The Windows module's tests: its file checked, and the host-level test program built for Windows
# and run under Wine (ctest, label windows).
option(TROMVALE_BUILD_WINDOWS_TESTS "Build the Windows host-level test program" OFF)
if(TROMVALE_BUILD_WINDOWS_TESTS)
    enable_testing()
    if(NOT TARGET tromvale_host_juce)
        include("${CMAKE_CURRENT_LIST_DIR}/HostJuce.cmake")
        tromvale_windows_image_libraries(tromvale_host_juce)
    endif()
    add_subdirectory("${CMAKE_SOURCE_DIR}/tests/windows" "${CMAKE_BINARY_DIR}/tests/windows")
endif()

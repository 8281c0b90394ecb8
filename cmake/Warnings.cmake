# The warnings apply to our own code only: JUCE's headers are treated as system headers and
# JUCE's module sources are compiled without our flags. The presets (and so CI) make them errors;
# a plain build leaves them warnings, so that a compiler with new warnings still builds it.
option(TROMVALE_WARNINGS_AS_ERRORS "Make warnings in Tromvale's own code errors" OFF)
# The tests' JACK recorder, our one C source, takes the same flags but the C++ ones.
set(TROMVALE_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
                           -Wcast-align -Wunused $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>
                           -Wdouble-promotion -Wformat=2)
if(TROMVALE_WARNINGS_AS_ERRORS)
    list(APPEND TROMVALE_WARNING_FLAGS -Werror)
endif()
# clang 22 blames libstdc++ 12's own call of the deprecated get_temporary_buffer (in
# std::stable_sort) on the code that sorts. The GCC and clang 14 builds still make every
# deprecation in our code an error.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 22)
    list(APPEND TROMVALE_WARNING_FLAGS -Wno-deprecated-declarations)
endif()

function(tromvale_strict_sources)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${TROMVALE_WARNING_FLAGS}")
endfunction()

function(tromvale_juce_as_system target)
    target_include_directories(${target} SYSTEM PRIVATE "${JUCE_MODULES_DIR}"
                                                        "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
endfunction()

# Options that every JUCE build of ours shares.
set(TROMVALE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_REPORT_APP_USAGE=0)

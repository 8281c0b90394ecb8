# The guarded VST3 wrapper's mends, in script mode (cmake -P):
#   -DJUCE_MODULES_DIR=... -DMODE=applies   every mend applies to the installed JUCE
#   -DMODE=stops -DSCRATCH=dir              a wrapper without one of the expected lines stops
#                                           configuring, naming the file and the lines
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/Vst3WrapperGuard.cmake")

if(MODE STREQUAL "applies")
    tromvale_guarded_vst3_wrapper(text)
    string(REGEX MATCHALL "// Guarded:" marks "${text}")
    list(LENGTH marks count)
    list(LENGTH _tromvale_mends expected)
    if(NOT count EQUAL expected)
        message(FATAL_ERROR "${count} places marked as guarded, ${expected} mends")
    endif()
    message(STATUS "${count} mends applied")
elseif(MODE STREQUAL "stops")
    # The wrapper as a later JUCE might have it: one expected line changed.
    file(READ "${_tromvale_vst3_wrapper}" text)
    string(REPLACE "if (numIns > numInputBuses || numOuts > numOutputBuses)"
                   "if (numIns > numInputBuses || numOuts > numOutputBuses || numIns < 0)" text "${text}")
    file(WRITE "${SCRATCH}/juce_VST3_Wrapper.cpp" "${text}")
    tromvale_guarded_vst3_wrapper(text "${SCRATCH}/juce_VST3_Wrapper.cpp")
    message(STATUS "the changed wrapper was mended as if unchanged")
endif()

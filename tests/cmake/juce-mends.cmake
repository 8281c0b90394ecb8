# The mends of JUCE's sources (cmake/JuceMends.cmake), in script mode (cmake -P), for the JUCE in
# -DJUCE_MODULES_DIR=...:
#   -DMODE=applies                      every mend that this JUCE needs is made, once, in its copy
#   -DMODE=stops -DMEND=name -DSCRATCH=dir -DCHANGE=altered|doubled
#                                       a file whose text for that mend is changed (or there
#                                       twice) stops configuring, naming the mend
#   -DMODE=unknown                      a JUCE version that the mends say nothing about stops
#                                       configuring, naming the first mend
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/JuceMends.cmake")

if(MODE STREQUAL "applies")
    get_property(mends GLOBAL PROPERTY TROMVALE_JUCE_MENDS)
    set(made 0)
    foreach(mend IN LISTS mends)
        get_property(key GLOBAL PROPERTY TROMVALE_JUCE_MEND_${mend}_FILE)
        tromvale_juce_mend_texts(${mend} expected replacement)
        if(expected STREQUAL "")
            get_property(how GLOBAL PROPERTY TROMVALE_JUCE_MEND_${mend}_${TROMVALE_JUCE_VERSION}_FIXED)
            message(STATUS "${mend}: JUCE ${TROMVALE_JUCE_VERSION} needs no mend (${how})")
            continue()
        endif()
        if(NOT DEFINED text_${key})
            tromvale_mended_juce_text(text_${key} ${key})
        endif()
        tromvale_occurrences(found "${text_${key}}" "${replacement}")
        if(NOT found STREQUAL "once")
            message(FATAL_ERROR "${mend}: the copy of ${key} does not hold its replacement exactly once")
        endif()
        math(EXPR made "${made} + 1")
    endforeach()
    message(STATUS "JUCE ${TROMVALE_JUCE_VERSION}: ${made} mends made")
elseif(MODE STREQUAL "stops")
    # The file as a later JUCE might have it: the mend's text with one space more in its middle,
    # or the text a second time at the end.
    get_property(key GLOBAL PROPERTY TROMVALE_JUCE_MEND_${MEND}_FILE)
    tromvale_juce_mend_texts(${MEND} expected replacement)
    tromvale_juce_file_path(file ${key})
    tromvale_read_juce_source(text "${file}")
    if(CHANGE STREQUAL "doubled")
        string(APPEND text "${expected}")
    else()
        string(LENGTH "${expected}" length)
        math(EXPR half "${length} / 2")
        string(SUBSTRING "${expected}" 0 ${half} head)
        string(SUBSTRING "${expected}" ${half} -1 tail)
        string(REPLACE "${expected}" "${head} ${tail}" text "${text}")
    endif()
    get_filename_component(name "${file}" NAME)
    set(changed "${SCRATCH}/${MEND}-${CHANGE}/${name}")
    file(WRITE "${changed}" "${text}")
    tromvale_mended_juce_text(text ${key} "${changed}")
    message(STATUS "the changed file was mended as if unchanged")
elseif(MODE STREQUAL "unknown")
    tromvale_juce_file_path(file vst3_wrapper)
    set(TROMVALE_JUCE_VERSION 0.0.0)
    tromvale_mended_juce_text(text vst3_wrapper "${file}")
    message(STATUS "the mends were made on a JUCE version they do not know")
endif()

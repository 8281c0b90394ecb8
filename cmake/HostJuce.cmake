# A second, separate build of JUCE's modules for the host side: the host-level tests and the
# renderer load the built Tromvale.vst3 through JUCE's own VST3 hosting, as a DAW would, and on
# Linux Tromvale.lv2 through JUCE's LV2 hosting (which brings its own copy of lilv).
add_library(tromvale_host_juce STATIC)

target_link_libraries(tromvale_host_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions(tromvale_host_juce
    PUBLIC
        ${TROMVALE_JUCE_DEFINITIONS}
        JUCE_PLUGINHOST_VST3=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=1
    INTERFACE
        $<TARGET_PROPERTY:tromvale_host_juce,COMPILE_DEFINITIONS>)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_compile_definitions(tromvale_host_juce PUBLIC JUCE_PLUGINHOST_LV2=1)
    # The hosting code reads LV2 bundles with the same copy of lilv, which this library holds.
    set(TROMVALE_LV2_SDK "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/LV2_SDK")
    target_include_directories(tromvale_host_juce SYSTEM INTERFACE "${TROMVALE_LV2_SDK}/lilv" "${TROMVALE_LV2_SDK}/lv2")
    target_link_libraries(tromvale_host_juce PUBLIC ${CMAKE_DL_LIBS})
endif()

target_include_directories(tromvale_host_juce INTERFACE
    $<TARGET_PROPERTY:tromvale_host_juce,INCLUDE_DIRECTORIES>)

set_target_properties(tromvale_host_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Debian's JUCE reads and writes images with the system's libpng and libjpeg.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(tromvale_host_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

# JUCE's XEmbedComponent, with which JUCE's VST3 and LV2 hosting embed a plug-in's X11 window,
# can run a posted resize call on freed memory when a host closes the plug-in's window: the host
# side is compiled from a copy of juce_gui_extra with the mend xembed_resize_call
# (cmake/JuceMends.cmake) made. The plug-in embeds no window and keeps JUCE's own file.
include("${CMAKE_CURRENT_LIST_DIR}/JuceMends.cmake")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    tromvale_compile_mended(juce_gui_extra xembed TROMVALE_MENDED_GUI_EXTRA)
    set_property(TARGET tromvale_host_juce PROPERTY TROMVALE_MENDED_GUI_EXTRA ON)
endif()

# JUCE's VST3 hosting hands a module one value per parameter per block, at its start, so that the
# controllers, pitch wheel and channel pressure of a block arrive late and all but the last are
# lost; JUCE's LV2 hosting reads every bundle on the default LV2 path, so that an installed copy of
# a plug-in stands in for the bundle a host names. The host side compiles juce_audio_processors
# from a copy with the mends host_vst3_* and host_lv2_* (cmake/JuceMends.cmake) made; the
# plug-in keeps JUCE's own files.
tromvale_compile_mended(juce_audio_processors "vst3_hosting;lv2_hosting" TROMVALE_MENDED_AUDIO_PROCESSORS)
set_property(TARGET tromvale_host_juce PROPERTY TROMVALE_MENDED_AUDIO_PROCESSORS ON)
target_include_directories(tromvale_host_juce SYSTEM PRIVATE "${JUCE_MODULES_DIR}/juce_audio_processors/format_types")

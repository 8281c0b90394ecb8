# The instrument: JUCE builds a static "shared code" library (our sources and JUCE's modules)
# and the VST3 module that wraps it. The unit tests link the same shared code.
# The same instrument is also built as a standalone application, with JUCE's audio and MIDI
# device settings, and on Linux as an LV2 plug-in (cmake/Lv2.cmake).
set(TROMVALE_FORMATS VST3 Standalone)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(APPEND TROMVALE_FORMATS LV2)
endif()
include(cmake/Lv2.cmake)

juce_add_plugin(Tromvale
    PRODUCT_NAME "Tromvale"
    COMPANY_NAME "BRIV"
    COMPANY_WEBSITE ""
    COMPANY_EMAIL ""
    PLUGIN_MANUFACTURER_CODE Briv
    PLUGIN_CODE Trvl
    VERSION ${PROJECT_VERSION}
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Instrument Synth
    LV2URI "${TROMVALE_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD FALSE
    FORMATS ${TROMVALE_FORMATS})

# The engine (source/engine): the oscillator bank and its kernels, the component-state reader and
# the parameter table, in standard C++ with no framework. It is built as a library of its own,
# without JUCE's include paths, so that nothing of the framework can reach it; its code is
# compiled with the shared code's options.
set(TROMVALE_ENGINE_SOURCES
    source/engine/OscillatorBank.cpp
    source/engine/ComponentState.cpp)
add_library(tromvale_engine STATIC ${TROMVALE_ENGINE_SOURCES})
tromvale_strict_sources(${TROMVALE_ENGINE_SOURCES})
set_target_properties(tromvale_engine PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(tromvale_engine PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/source/engine")
target_link_libraries(tromvale_engine PRIVATE juce::juce_recommended_config_flags)
# MinGW's GCC does not align the stack for AVX spills; encoding aligned moves as unaligned ones
# keeps the oscillator bank's vector kernels safe there.
if(MINGW)
    set_property(SOURCE source/engine/OscillatorBank.cpp APPEND PROPERTY COMPILE_OPTIONS -Wa,-muse-unaligned-vector-move)
endif()

# The plug-in (source/plugin): the processor, the voice pool and voice, the saved state and the
# editor, on JUCE.
set(TROMVALE_SOURCES
    source/plugin/Processor.cpp
    source/plugin/SavedState.cpp
    source/plugin/TrumpetSynth.cpp
    source/plugin/TrumpetVoice.cpp
    source/plugin/EditorControls.cpp
    source/plugin/TrumpetEditor.cpp
    source/plugin/ParameterLink.cpp)

target_sources(Tromvale PRIVATE ${TROMVALE_SOURCES})
tromvale_strict_sources(${TROMVALE_SOURCES})
tromvale_juce_as_system(Tromvale)

target_compile_definitions(Tromvale PUBLIC ${TROMVALE_JUCE_DEFINITIONS})

# On Linux the standalone application plays through JACK as well as ALSA: JUCE's JACK device type
# loads libjack.so.0 when it first looks for devices, and the application runs on ALSA where the
# library is missing. The device type is compiled into the shared code, and so into the plug-ins
# too, which never ask for audio devices. Its client is named after the product, and it is
# compiled with the mends named jack_* (cmake/JuceMends.cmake): its output ports' names, every
# output port active, and what happens when the server shuts down (docs/jack.md); the device
# manager with those named device_manager_* (docs/realtime.md); and in the realtime build the MIDI
# collector with its argued lock (below).
set(_tromvale_audio_devices_mended jack_audio device_manager)
if(TROMVALE_SANITIZE MATCHES "realtime")
    list(APPEND _tromvale_audio_devices_mended midi_collector)
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_compile_definitions(Tromvale PUBLIC JUCE_JACK=1 JUCE_JACK_CLIENT_NAME=JucePlugin_Name)
    tromvale_compile_mended(juce_audio_devices "${_tromvale_audio_devices_mended}" TROMVALE_MENDED_AUDIO_DEVICES)
    set_property(TARGET Tromvale PROPERTY TROMVALE_MENDED_AUDIO_DEVICES ON)
endif()

# In the realtime build the shared code takes the audio thread's argued locks through the scoped
# lock that RealtimeSanitizer lets through (source/plugin/ArguedLock.h, the ARGUED_LOCK mends of
# cmake/JuceMends.cmake, docs/realtime.md): it compiles the voice pool and the keyboard state, the
# parameters' listeners and the player from mended copies. The other builds compile JUCE's files.
if(TROMVALE_SANITIZE MATCHES "realtime")
    tromvale_compile_mended(juce_audio_basics "synthesiser;keyboard_state" TROMVALE_ARGUED_AUDIO_BASICS)
    tromvale_compile_mended(juce_audio_processors "audio_processor;value_tree_state"
                            TROMVALE_ARGUED_AUDIO_PROCESSORS juce_audio_processors-argued)
    tromvale_compile_mended(juce_audio_utils player TROMVALE_ARGUED_AUDIO_UTILS)
    set_target_properties(Tromvale PROPERTIES
        TROMVALE_ARGUED_AUDIO_BASICS ON
        TROMVALE_ARGUED_AUDIO_PROCESSORS ON
        TROMVALE_ARGUED_AUDIO_UTILS ON)
endif()

target_link_libraries(Tromvale
    PRIVATE
        juce::juce_audio_utils
    PUBLIC
        tromvale_engine
        juce::juce_recommended_config_flags)

# What the tests need to compile against the shared code exactly as the module does.
target_include_directories(Tromvale INTERFACE
    "${CMAKE_CURRENT_SOURCE_DIR}/source/plugin"
    $<TARGET_PROPERTY:Tromvale,INCLUDE_DIRECTORIES>)
# JUCE's own format targets (VST3, Standalone, LV2) get their definitions from JUCE: passing them the
# shared code's as well would clash (JucePlugin_Build_VST3 is 0 for the standalone wrapper).
target_compile_definitions(Tromvale INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:JUCE_TARGET_KIND_STRING>,>:$<TARGET_PROPERTY:Tromvale,COMPILE_DEFINITIONS>>)

if(TARGET Tromvale_LV2)
    tromvale_configure_lv2(Tromvale)
endif()

# The VST3 wrapper is compiled from a copy with the host boundary mended (cmake/Vst3WrapperGuard.cmake).
include(cmake/Vst3WrapperGuard.cmake)
tromvale_guard_vst3_wrapper(Tromvale_VST3)

# The module exports its entry points and nothing else.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(Tromvale_VST3 PRIVATE "-Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/cmake/vst3-exports.map")
    set_property(TARGET Tromvale_VST3 APPEND PROPERTY LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/cmake/vst3-exports.map")
endif()

# The standalone application's own code and its settings file (cmake/Standalone.cmake).
include(cmake/Standalone.cmake)

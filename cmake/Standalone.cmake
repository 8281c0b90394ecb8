# The standalone application (source/standalone): JUCE's standalone window and plug-in holder,
# run by an application class of the project's own, which reads the settings file before the
# framework does and saves the settings soon after they change (docs/host-boundary.md), and shows
# its notices in a banner in its window (docs/notices.md).
#
# The settings reader is part of the shared code (as a static library's member that no plug-in
# module refers to, it is linked into the application and the tests alone), and the text-form
# check it shares with the plug-in boundary is part of the engine.
target_sources(tromvale_engine PRIVATE source/engine/Base64Block.cpp)
target_sources(Tromvale PRIVATE source/standalone/SettingsFile.cpp)
target_include_directories(Tromvale PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/source/plugin"
                                   PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/source/standalone")
tromvale_strict_sources(source/engine/Base64Block.cpp source/standalone/SettingsFile.cpp)

if(TARGET Tromvale_Standalone)
    set(TROMVALE_STANDALONE_SOURCES source/standalone/StandaloneApp.cpp source/standalone/NoticeBanner.cpp
                                    source/standalone/DeviceNotice.cpp)
    target_sources(Tromvale_Standalone PRIVATE ${TROMVALE_STANDALONE_SOURCES})
    tromvale_strict_sources(${TROMVALE_STANDALONE_SOURCES})
    target_compile_definitions(Tromvale_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
    tromvale_juce_as_system(Tromvale_Standalone)
    target_include_directories(Tromvale_Standalone PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/source/standalone"
                                                       "${CMAKE_CURRENT_SOURCE_DIR}/source/plugin")
endif()

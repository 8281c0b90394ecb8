# The LV2 build of the instrument (Linux): Tromvale.lv2, from the same shared code as the VST3.
#
# The plug-in's URI is its identity in every LV2 session: it never changes. BRIV has no web site,
# so it lives under a domain reserved never to resolve.
set(TROMVALE_LV2_URI "https://briv.invalid/plugins/tromvale")

include("${CMAKE_CURRENT_LIST_DIR}/JuceMends.cmake")

# Call after juce_add_plugin, when the LV2 target exists.
function(tromvale_configure_lv2 shared_code)
    # JUCE 7 defines JucePlugin_LV2URI as the plug-in's name in every file that checks the
    # plug-in settings before it reads the generated JuceLV2Defines.h, the LV2 wrapper among
    # them; the Turtle would then name the plug-in <Tromvale>, a relative IRI. Given as a
    # definition, the URI is the same everywhere. The VST3 and standalone wrappers never read it.
    foreach(target IN ITEMS ${shared_code} ${shared_code}_LV2)
        target_compile_definitions(${target} PRIVATE JucePlugin_LV2URI="${TROMVALE_LV2_URI}")
    endforeach()

    # The module exports the plug-in's and the UI's descriptors and nothing else.
    set(exports "${PROJECT_SOURCE_DIR}/cmake/lv2-exports.map")
    target_link_options(${shared_code}_LV2 PRIVATE "-Wl,--version-script=${exports}")
    set_property(TARGET ${shared_code}_LV2 APPEND PROPERTY LINK_DEPENDS "${exports}")

    _tromvale_mend_lv2_wrapper()
endfunction()

# The LV2 wrapper is compiled from a copy of JUCE's with the mends named lv2_* in
# cmake/JuceMends.cmake made (configuring stops, naming the mend, if JUCE's text is not what it
# expects): the Turtle mends keep the bundle's Turtle, which the wrapper writes itself (the
# build's juce_lv2_helper only loads the module and asks it to), free of what means nothing or
# what the LV2 schemas refuse (lv2_validate), however often it is written again; the boundary
# mends keep what a host hands the plug-in from reaching the framework unchecked. The copy is
# made at configure time and is never kept in the repository.
function(_tromvale_mend_lv2_wrapper)
    tromvale_mended_juce_text(text lv2_wrapper)
    tromvale_juce_file_path(client lv2_wrapper)
    get_filename_component(name "${client}" NAME)
    set(mended "${CMAKE_BINARY_DIR}/juce-mended/${name}")
    tromvale_write_if_changed("${mended}" "${text}")

    # JUCE's LV2 source only includes the wrapper; the copy takes its place.
    tromvale_replace_interface_source(juce_audio_plugin_client_LV2
        "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp" "${mended}")
endfunction()

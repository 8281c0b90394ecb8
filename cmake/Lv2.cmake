# The LV2 build of the instrument (Linux): Tromvale.lv2, from the same shared code as the VST3.
#
# The plug-in's URI is its identity in every LV2 session: it never changes. BRIV has no web site,
# so it lives under a domain reserved never to resolve.
set(TROMVALE_LV2_URI "https://briv.invalid/plugins/tromvale")

include("${CMAKE_CURRENT_LIST_DIR}/JuceCopies.cmake")

# Call after juce_add_plugin, when the LV2 target exists.
function(tromvale_configure_lv2 shared_code)
    # Debian's JUCE defines JucePlugin_LV2URI as the plug-in's name in every file that checks the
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

# The wrapper writes the bundle's Turtle itself (the build's juce_lv2_helper only loads the module
# and asks it to), and JUCE 7.0.5 writes things there that mean nothing or that the LV2 schemas
# refuse (lv2_validate). The wrapper is compiled here from a copy of JUCE's with these mended, so
# that the Turtle stays right however often it is written again:
# - the maker's web site and e-mail address are written only when they are given (the address as
#   a mailto: IRI); empty, they became "<>", the Turtle file itself;
# - the plug-in is also a doap:Project, the subject that doap:maintainer and doap:release need;
# - a switch is a parameter of range atom:Bool (JUCE's LV2 hosting reads that as a toggle), not
#   a port property, which applies to ports only;
# - a program without a name is not published as a preset (the instrument has one, unnamed);
# - the UI lists ui:noUserResize as an optional feature only and opts:interface as extension
#   data only, as they are.
# The copy is made at configure time and is never kept in the repository; if JUCE's text is not
# what is expected, configuring stops here.
function(_tromvale_mend_lv2_wrapper)
    set(wrapper_target juce_audio_plugin_client_LV2)
    set(client "${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
    set(mended "${CMAKE_BINARY_DIR}/juce-mended/juce_LV2_Client.cpp")

    set(what "the Turtle text to mend")
    file(READ "${client}" text)
    string(REPLACE "\r\n" "\n" text "${text}")

    tromvale_replace_once(text [=[
              "\t\tfoaf:homepage <" JucePlugin_ManufacturerWebsite "> ;\n"
              "\t\tfoaf:mbox <" JucePlugin_ManufacturerEmail "> ;\n"
]=] [=[
              << (sizeof (JucePlugin_ManufacturerWebsite) > 1 ? "\t\tfoaf:homepage <" JucePlugin_ManufacturerWebsite "> ;\n" : "")
              << (sizeof (JucePlugin_ManufacturerEmail) > 1 ? "\t\tfoaf:mbox <mailto:" JucePlugin_ManufacturerEmail "> ;\n" : "")
              <<
]=] "${what}" "${client}")
    tromvale_replace_once(text [=[
             #endif
              " ;\n"
              "\tdoap:name \"" JucePlugin_Name "\" ;\n"
]=] [=[
             #endif
              " , doap:Project ;\n"
              "\tdoap:name \"" JucePlugin_Name "\" ;\n"
]=] "${what}" "${client}")
    tromvale_replace_once(text [=[
            os << "\trdfs:range atom:Float ;\n";
]=] [=[
            os << (param.isBoolean() ? "\trdfs:range atom:Bool ;\n" : "\trdfs:range atom:Float ;\n");
]=] "${what}" "${client}")
    tromvale_replace_once(text [=[
                      "\tlv2:portProperty lv2:enumeration " << (param.isBoolean() ? ", lv2:toggled " : "") << ";\n"
]=] [=[
                   << (param.isBoolean() ? "" : "\tlv2:portProperty lv2:enumeration ;\n") <<
]=] "${what}" "${client}")
    tromvale_replace_once(text [=[
        for (auto i = 0, end = proc.getNumPrograms(); i < end; ++i)
        {
            os << "<" << getPresetUri (i) << ">\n"
]=] [=[
        for (auto i = 0, end = proc.getNumPrograms(); i < end; ++i)
        {
            if (proc.getProgramName (i).isEmpty())
                continue;

            os << "<" << getPresetUri (i) << ">\n"
]=] "${what}" "${client}")
    tromvale_replace_once(text [=[
              "\t\topts:interface ,\n"
              "\t\tui:noUserResize ,\n" // resize and noUserResize are always present in the extension data array
              "\t\tui:resize ;\n"
]=] [=[
              "\t\topts:interface ,\n"
              "\t\tui:resize ;\n"
]=] "${what}" "${client}")
    tromvale_replace_once(text [=[
              "\t\t" << resizeFeatureString << " ,\n"
              "\t\topts:interface ,\n"
              "\t\topts:options ;\n\n"
]=] [=[
              "\t\t" << resizeFeatureString << " ,\n"
              "\t\topts:options ;\n\n"
]=] "${what}" "${client}")

    tromvale_write_if_changed("${mended}" "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${client}")

    # JUCE's wrapper source only includes juce_LV2_Client.cpp; the copy takes its place.
    get_target_property(sources ${wrapper_target} INTERFACE_SOURCES)
    list(FILTER sources INCLUDE REGEX "/juce_audio_plugin_client_LV2\\.cpp$")
    list(LENGTH sources found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "${wrapper_target} has no single juce_audio_plugin_client_LV2.cpp to replace")
    endif()
    set_property(TARGET ${wrapper_target} PROPERTY INTERFACE_SOURCES "${mended}")
endfunction()

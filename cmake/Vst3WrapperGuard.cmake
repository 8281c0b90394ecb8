# The VST3 wrapper trusts what hosts hand it in a few places where a damaged project or a host at
# its limits makes it read or write outside memory (the component stream's trailer, blocks
# longer than its buffers, bus arrangement counts without their arrays, parameter values that
# are NaN or outside 0..1). The wrapper is therefore compiled from a copy of JUCE's, generated
# here, in which exactly those lines are replaced: the mends named vst3_* in
# cmake/JuceMends.cmake, where configuring stops, naming the mend, if JUCE's text is not what it
# expects. (The trailer is read by tromvale::splitComponentState, source/engine/ComponentState.h,
# which the mend vst3_own_headers includes.)

include("${CMAKE_CURRENT_LIST_DIR}/JuceMends.cmake")

set(_tromvale_vst3_client "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")

# tromvale_guard_vst3_wrapper(target): builds the given VST3 module from the guarded copy.
function(tromvale_guard_vst3_wrapper target)
    set(out_dir "${CMAKE_BINARY_DIR}/juce-mended")
    tromvale_mended_juce_text(wrapper vst3_wrapper)
    tromvale_juce_file_path(wrapper_file vst3_wrapper)

    # The module's VST3 source includes the wrapper by a path relative to itself, which beside the
    # copy of the source is the guarded copy. (The include is replaced by itself: it must be
    # there, once.) The wrapper's own relative includes resolve through its JUCE folder.
    file(RELATIVE_PATH include "${JUCE_MODULES_DIR}/juce_audio_plugin_client" "${wrapper_file}")
    tromvale_write_if_changed("${out_dir}/${include}" "${wrapper}")
    tromvale_read_juce_source(client "${_tromvale_vst3_client}")
    tromvale_replace_once(client "#include \"${include}\"" "#include \"${include}\""
                          "the include of the VST3 wrapper" "${_tromvale_vst3_client}")
    tromvale_write_if_changed("${out_dir}/juce_audio_plugin_client_VST3.cpp" "${client}")
    get_filename_component(wrapper_dir "${wrapper_file}" DIRECTORY)
    target_include_directories(${target} SYSTEM PRIVATE "${wrapper_dir}")

    # The wrapper includes the SDK glue as <juce_audio_processors/format_types/juce_VST3Common.h>:
    # the mended copy, in a folder searched before JUCE's modules, stands in for it.
    tromvale_mended_juce_text(common vst3_common)
    tromvale_juce_file_path(common_file vst3_common)
    file(RELATIVE_PATH common_include "${JUCE_MODULES_DIR}" "${common_file}")
    tromvale_write_if_changed("${out_dir}/vst3-common/${common_include}" "${common}")
    target_include_directories(${target} SYSTEM BEFORE PRIVATE "${out_dir}/vst3-common")

    tromvale_replace_interface_source(juce_audio_plugin_client_VST3 "${_tromvale_vst3_client}"
                                      "${out_dir}/juce_audio_plugin_client_VST3.cpp")
endfunction()

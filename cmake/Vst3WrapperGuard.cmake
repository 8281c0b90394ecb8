# The VST3 wrapper of JUCE 7.0.5 reads the framework's private trailer at the end of a component
# stream (JuceVST3Component::setStateInformation) by trusting its length field: a damaged
# project or preset makes it read outside the stream, hand the processor a wrapped-around size
# and parse a tree that recurses once per level. The wrapper is therefore compiled from a copy
# of Debian's juce_VST3_Wrapper.cpp, generated here, in which exactly those lines call
# tromvale::splitComponentState (source/ComponentState.h) instead. If the installed JUCE does
# not hold those lines exactly once, configuring stops and says so: the mend is then to be
# looked at again for that version.

set(_tromvale_vst3_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3")
set(_tromvale_vst3_wrapper "${_tromvale_vst3_dir}/juce_VST3_Wrapper.cpp")
set(_tromvale_vst3_client "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")

# JUCE 7.0.5's trailer handling, as it stands in the installed file.
set(_tromvale_trailer_lines [==[
        auto size = (uint64) sizeAsInt;

        // Check if this data was written with a newer JUCE version
        // and if it has the JUCE private data magic code at the end
        auto jucePrivDataIdentifierSize = std::strlen (kJucePrivateDataIdentifier);

        if ((size_t) size >= jucePrivDataIdentifierSize + sizeof (int64))
        {
            auto buffer = static_cast<const char*> (data);

            String magic (CharPointer_UTF8 (buffer + size - jucePrivDataIdentifierSize),
                          CharPointer_UTF8 (buffer + size));

            if (magic == kJucePrivateDataIdentifier)
            {
                // found a JUCE private data section
                uint64 privateDataSize;

                std::memcpy (&privateDataSize,
                             buffer + ((size_t) size - jucePrivDataIdentifierSize - sizeof (uint64)),
                             sizeof (uint64));

                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
            }
        }

        if (size > 0)
            pluginInstance->setStateInformation (data, static_cast<int> (size));
]==])

# What replaces them: the same two calls, given only what the trailer holds in the exact form
# that getStateInformation writes (the bypass switch as setJucePrivateStateInformation sets it).
set(_tromvale_guarded_lines [==[
        // Guarded: the trailer is read only in the exact form getStateInformation writes;
        // any other stream goes to the processor whole (source/ComponentState.h).
        const auto parts = ::tromvale::splitComponentState (data, (size_t) jmax (0, sizeAsInt));

        if (parts.bypass.has_value()
             && pluginInstance->getBypassParameter() == nullptr
             && comPluginInstance->getBypassParameter() != nullptr)
            setBypassed (*parts.bypass);

        if (parts.blockSize > 0)
            pluginInstance->setStateInformation (data, static_cast<int> (parts.blockSize));
]==])

# tromvale_write_if_changed(path content): leaves the file (and its time stamp) alone when it
# already holds the content, so that the wrapper is compiled again only when it changes.
function(tromvale_write_if_changed path content)
    set(old "")
    if(EXISTS "${path}")
        file(READ "${path}" old)
    endif()
    if(NOT old STREQUAL content)
        file(WRITE "${path}" "${content}")
    endif()
endfunction()

# tromvale_replace_once(text_var expected replacement what file): replaces the one occurrence
# of expected in the text, or stops configuring if there is none or more than one.
function(tromvale_replace_once text_var expected replacement what file)
    set(text "${${text_var}}")
    string(FIND "${text}" "${expected}" first)
    string(FIND "${text}" "${expected}" last REVERSE)
    if(first EQUAL -1)
        message(FATAL_ERROR "${file} does not hold ${what} as expected:\n${expected}")
    endif()
    if(NOT first EQUAL last)
        message(FATAL_ERROR "${file} holds ${what} more than once:\n${expected}")
    endif()
    string(REPLACE "${expected}" "${replacement}" text "${text}")
    set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

# tromvale_guard_vst3_wrapper(target): builds the given VST3 module from the guarded copy.
function(tromvale_guard_vst3_wrapper target)
    set(out_dir "${CMAKE_BINARY_DIR}/juce-vst3-guarded")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${_tromvale_vst3_wrapper}" "${_tromvale_vst3_client}")

    # The installed file has CRLF line ends; the copy has LF ones.
    file(READ "${_tromvale_vst3_wrapper}" wrapper)
    string(REPLACE "\r\n" "\n" wrapper "${wrapper}")
    tromvale_replace_once(wrapper "${_tromvale_trailer_lines}" "${_tromvale_guarded_lines}"
                          "the trailer handling of JuceVST3Component::setStateInformation" "${_tromvale_vst3_wrapper}")
    tromvale_write_if_changed("${out_dir}/VST3/juce_VST3_Wrapper.cpp"
                              "#include \"ComponentState.h\"\n\n${wrapper}")

    # JUCE's VST3 client file includes "VST3/juce_VST3_Wrapper.cpp", which beside the copy of
    # the client file is the guarded copy. The wrapper's own "../utility/..." includes resolve
    # through JUCE's VST3 folder.
    file(READ "${_tromvale_vst3_client}" client)
    string(REPLACE "\r\n" "\n" client "${client}")
    tromvale_replace_once(client "#include \"VST3/juce_VST3_Wrapper.cpp\"" "#include \"VST3/juce_VST3_Wrapper.cpp\""
                          "the include of the VST3 wrapper" "${_tromvale_vst3_client}")
    tromvale_write_if_changed("${out_dir}/juce_audio_plugin_client_VST3.cpp" "${client}")

    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FIND sources "${_tromvale_vst3_client}" index)
    if(index EQUAL -1)
        message(FATAL_ERROR "juce_audio_plugin_client_VST3 does not build ${_tromvale_vst3_client}: ${sources}")
    endif()
    list(REMOVE_AT sources ${index})
    list(INSERT sources ${index} "${out_dir}/juce_audio_plugin_client_VST3.cpp")
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${sources}")
    target_include_directories(${target} SYSTEM PRIVATE "${_tromvale_vst3_dir}")
endfunction()

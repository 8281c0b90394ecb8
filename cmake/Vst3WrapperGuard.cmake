# The VST3 wrapper of JUCE 7.0.5 trusts what hosts hand it in a few places where a damaged
# project or a host at its limits makes it read or write outside memory: the framework's private
# trailer at the end of a component stream (JuceVST3Component::setStateInformation trusts its
# length field and parses a tree that recurses once per level), blocks longer than its buffers,
# bus arrangement counts without their arrays, and parameter values that are NaN or outside
# 0..1. The wrapper is therefore compiled from a copy of Debian's juce_VST3_Wrapper.cpp,
# generated here, in which exactly those lines are replaced (the trailer is read by
# tromvale::splitComponentState, source/engine/ComponentState.h). If the installed JUCE does not
# hold each of them exactly once, configuring stops and says which: the mends are then to be
# looked at again for that version.

include("${CMAKE_CURRENT_LIST_DIR}/JuceCopies.cmake")

set(_tromvale_vst3_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3")
set(_tromvale_vst3_wrapper "${_tromvale_vst3_dir}/juce_VST3_Wrapper.cpp")
set(_tromvale_vst3_client "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")

# The mends, in the order they are made. Each is the lines as JUCE 7.0.5 has them and the
# lines that replace them; all are marked "Guarded" in the copy.
set(_tromvale_mends trailer block_length bus_arrangements parameter_points parameter_values)

# The component stream's trailer: read only in the exact form that getStateInformation writes
# (the bypass switch set as setJucePrivateStateInformation sets it); any other stream goes to
# the processor whole.
set(_tromvale_trailer_what "the trailer handling of JuceVST3Component::setStateInformation")
set(_tromvale_trailer_expected [==[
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
set(_tromvale_trailer_guarded [==[
        // Guarded: the trailer is read only in the exact form getStateInformation writes;
        // any other stream goes to the processor whole (source/engine/ComponentState.h).
        const auto parts = ::tromvale::splitComponentState (data, (size_t) jmax (0, sizeAsInt));

        if (parts.bypass.has_value()
             && pluginInstance->getBypassParameter() == nullptr
             && comPluginInstance->getBypassParameter() != nullptr)
            setBypassed (*parts.bypass);

        if (parts.blockSize > 0)
            pluginInstance->setStateInformation (data, static_cast<int> (parts.blockSize));
]==])

# A block longer than the wrapper's buffers (prepared for the block size of the last
# setupProcessing or setActive) would be rendered past their end: it is answered with silence
# and an error, as is a negative length.
set(_tromvale_block_length_what "the sample size check of JuceVST3Component::process")
set(_tromvale_block_length_expected [==[
        if ((processSetup.symbolicSampleSize == Vst::kSample64) != pluginInstance->isUsingDoublePrecision())
            return kResultFalse;
]==])
set(_tromvale_block_length_guarded [==[
        if ((processSetup.symbolicSampleSize == Vst::kSample64) != pluginInstance->isUsingDoublePrecision())
            return kResultFalse;

        // Guarded: the buffers hold the prepared block size and no more.
        if (data.numSamples < 0 || data.numSamples > pluginInstance->getBlockSize())
        {
            const auto silence = [&data] (auto tag)
            {
                for (Steinberg::int32 bus = 0; data.outputs != nullptr && bus < data.numOutputs; ++bus)
                    if (auto** channels = getAudioBusPointer (tag, data.outputs[bus]))
                        for (Steinberg::int32 channel = 0; channel < data.outputs[bus].numChannels; ++channel)
                            if (channels[channel] != nullptr)
                                FloatVectorOperations::clear (channels[channel], (size_t) data.numSamples);
            };

            if (data.numSamples > 0 && processSetup.symbolicSampleSize == Vst::kSample64)
                silence (detail::Tag<double>{});
            else if (data.numSamples > 0)
                silence (detail::Tag<float>{});

            return kResultFalse;
        }
]==])

# Arrangement counts below zero, or above zero with no array, are refused (the wrapper would
# read the array), and so are arrangements with speaker bit 63, which no speaker has and which
# the framework's conversion negates as a signed 64-bit number.
set(_tromvale_bus_arrangements_what "the bus count check of JuceVST3Component::setBusArrangements")
set(_tromvale_bus_arrangements_expected [==[
        if (numIns > numInputBuses || numOuts > numOutputBuses)
            return false;
]==])
set(_tromvale_bus_arrangements_guarded [==[
        if (numIns > numInputBuses || numOuts > numOutputBuses)
            return false;

        // Guarded: no counts below zero, no count without its array, no speaker bit 63.
        if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
            return kInvalidArgument;

        const auto anyTopBit = [] (const Vst::SpeakerArrangement* arrangements, Steinberg::int32 count)
        {
            return std::any_of (arrangements, arrangements + count, [] (auto a) { return (a >> 63) != 0; });
        };

        if (anyTopBit (inputs, numIns) || anyTopBit (outputs, numOuts))
            return kInvalidArgument;
]==])

# The host's parameter points: a NaN would reach the parameter (and the processor), and a value
# outside 0..1 the MIDI controller conversions, which cast it to an int. A point whose value is
# NaN is no point; every other value is clamped to 0..1.
set(_tromvale_parameter_points_what "the parameter point reader of JuceVST3Component::processParameterChanges")
set(_tromvale_parameter_points_expected [==[
        const auto getPointFromQueue = [] (Steinberg::Vst::IParamValueQueue* queue, Steinberg::int32 index)
        {
            ParamChangeInfo result;
            return queue->getPoint (index, result.offsetSamples, result.value) == kResultTrue
                   ? makeOptional (result)
                   : nullopt;
        };
]==])
set(_tromvale_parameter_points_guarded [==[
        // Guarded: a point whose value is NaN is no point; values are clamped to 0..1.
        const auto getPointFromQueue = [] (Steinberg::Vst::IParamValueQueue* queue, Steinberg::int32 index)
        {
            ParamChangeInfo result;

            if (queue->getPoint (index, result.offsetSamples, result.value) != kResultTrue || std::isnan (result.value))
                return Optional<ParamChangeInfo>{};

            result.value = jlimit (0.0, 1.0, result.value);
            return makeOptional (result);
        };
]==])

# The edit controller hands the host's values to the processor's parameters through the same
# function as process does: a NaN from the host is not passed on.
set(_tromvale_parameter_values_what "setValueAndNotifyIfChanged")
set(_tromvale_parameter_values_expected [==[
static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
    if (param.getValue() == newValue)
        return;
]==])
set(_tromvale_parameter_values_guarded [==[
static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
    // Guarded: a value that is not a number changes nothing.
    if (param.getValue() == newValue || std::isnan (newValue))
        return;
]==])

# tromvale_guarded_vst3_wrapper(out_var [wrapper_file]): the text of the guarded copy of the
# wrapper (JUCE's by default), or a stop with what was expected where a mend does not apply.
function(tromvale_guarded_vst3_wrapper out_var)
    set(file "${_tromvale_vst3_wrapper}")
    if(ARGC GREATER 1)
        set(file "${ARGV1}")
    endif()

    # The installed file has CRLF line ends; the copy has LF ones.
    tromvale_read_juce_source(wrapper "${file}")
    foreach(mend IN LISTS _tromvale_mends)
        tromvale_replace_once(wrapper "${_tromvale_${mend}_expected}" "${_tromvale_${mend}_guarded}"
                              "${_tromvale_${mend}_what}" "${file}")
    endforeach()
    set(${out_var} "#include \"ComponentState.h\"\n\n${wrapper}" PARENT_SCOPE)
endfunction()

# tromvale_guard_vst3_wrapper(target): builds the given VST3 module from the guarded copy.
function(tromvale_guard_vst3_wrapper target)
    set(out_dir "${CMAKE_BINARY_DIR}/juce-mended")
    tromvale_guarded_vst3_wrapper(wrapper)
    tromvale_write_if_changed("${out_dir}/VST3/juce_VST3_Wrapper.cpp" "${wrapper}")

    # JUCE's VST3 client file includes "VST3/juce_VST3_Wrapper.cpp", which beside the copy of
    # the client file is the guarded copy. (The include is replaced by itself: it must be there,
    # once.) The wrapper's own "../utility/..." includes resolve through JUCE's VST3 folder.
    tromvale_read_juce_source(client "${_tromvale_vst3_client}")
    tromvale_replace_once(client "#include \"VST3/juce_VST3_Wrapper.cpp\"" "#include \"VST3/juce_VST3_Wrapper.cpp\""
                          "the include of the VST3 wrapper" "${_tromvale_vst3_client}")
    tromvale_write_if_changed("${out_dir}/juce_audio_plugin_client_VST3.cpp" "${client}")

    tromvale_replace_interface_source(juce_audio_plugin_client_VST3 "${_tromvale_vst3_client}"
                                      "${out_dir}/juce_audio_plugin_client_VST3.cpp")
    target_include_directories(${target} SYSTEM PRIVATE "${_tromvale_vst3_dir}")
endfunction()

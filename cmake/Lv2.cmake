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

# What an LV2 host hands the plug-in (a saved state, the events of the atom input port, the
# control ports, the instantiation's options) reaches JUCE's LV2 client unchecked, and in a few
# places a damaged project or preset, or a host's garbage, makes it allocate without bound, read
# outside the host's buffers, turn NaN into a parameter value or convert an out-of-range number
# to an integer. The client copy (below) replaces exactly those lines, each mend marked
# "Guarded" there, in the same fail-closed way as the Turtle mends. Each mend is the text as
# JUCE 7.0.5 and 8.0.10 both hold it and the text that replaces it.
set(_tromvale_lv2_mends state_string parameter_nan patch_set_value time_position input_events control_ports
    instantiation)

# The StateString property: the byte count in decimal, a '.', then the bytes in JUCE's base64.
# The framework's decoder (MemoryBlock::fromBase64Encoding) allocates whatever the count says
# (a negative one as a huge size), before it reads a character; std::bad_alloc then leaves the
# state interface and the host aborts. The string is decoded only in the exact form
# toBase64Encoding writes (a count of at most INT_MAX with no sign or leading zero, and exactly
# as many characters of the alphabet as that many bytes take); any other string is refused
# whole, the plug-in keeps its values and the host is told the restore failed.
set(_tromvale_lv2_state_string_what "the StateString decoding of LV2PluginInstance::retrieve")
set(_tromvale_lv2_state_string_expected [==[
        String text (static_cast<const char*> (data), (size_t) size);
        MemoryBlock block;
        block.fromBase64Encoding (text);
        processor->setStateInformation (block.getData(), (int) block.getSize());

        return LV2_STATE_SUCCESS;
]==])
set(_tromvale_lv2_state_string_guarded [==[
        // Guarded: only a string in the form store writes is decoded; any other is refused whole.
        const auto* chars = static_cast<const char*> (data);
        const auto length = (size_t) (std::find (chars, chars + size, '\0') - chars);
        const auto* dot = std::find (chars, chars + length, '.');
        const auto numDigits = (size_t) (dot - chars);

        if (dot == chars + length || numDigits == 0 || numDigits > 10 || (numDigits > 1 && chars[0] == '0'))
            return LV2_STATE_ERR_UNKNOWN;

        uint64 numBytes = 0;

        for (auto* digit = chars; digit != dot; ++digit)
        {
            if (*digit < '0' || *digit > '9')
                return LV2_STATE_ERR_UNKNOWN;

            numBytes = numBytes * 10 + (uint64) (*digit - '0');
        }

        const auto* encoded = dot + 1;
        const auto numChars = (size_t) (chars + length - encoded);

        if (numBytes > (uint64) std::numeric_limits<int>::max() || numChars != (size_t) ((numBytes * 8 + 5) / 6))
            return LV2_STATE_ERR_UNKNOWN;

        const auto inAlphabet = [] (char c)
        {
            return c == '.' || c == '+' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        };

        if (! std::all_of (encoded, encoded + numChars, inAlphabet))
            return LV2_STATE_ERR_UNKNOWN;

        MemoryBlock block;
        block.fromBase64Encoding (String (chars, length));

        if ((uint64) block.getSize() != numBytes)
            return LV2_STATE_ERR_UNKNOWN;

        processor->setStateInformation (block.getData(), (int) block.getSize());

        return LV2_STATE_SUCCESS;
]==])

# A patch:Set whose value is NaN would be converted and set unchecked: a parameter then holds
# NaN, which reaches the audio and the saved state. A NaN changes nothing, as in the VST3
# wrapper; every other value is clamped to the parameter's range by its conversion.
set(_tromvale_lv2_parameter_nan_what "the start of ParameterStorage::setValueFromHost")
set(_tromvale_lv2_parameter_nan_expected [==[
    void setValueFromHost (LV2_URID urid, float value) noexcept
    {
]==])
set(_tromvale_lv2_parameter_nan_guarded [==[
    void setValueFromHost (LV2_URID urid, float value) noexcept
    {
        // Guarded: a NaN from the host changes nothing.
        if (std::isnan (value))
            return;

]==])

# A patch:Set without a patch:value reaches the framework's number parser as a null atom, from
# which it computes the address of the atom's body, undefined for a null pointer. Such a
# patch:Set is passed over, as the parser would pass it over.
set(_tromvale_lv2_patch_set_value_what "the patch:Set handling of LV2PluginInstance::run")
set(_tromvale_lv2_patch_set_value_expected [==[
            patchSetHelper.processPatchSet (event, Callback { *this });
]==])
set(_tromvale_lv2_patch_set_value_guarded [==[
            // Guarded: an object without a patch:value is not handed to the patch:Set parser.
            if (event->body.type == patchSetHelper.mLV2_ATOM__Object)
            {
                const LV2_Atom* patchValue = nullptr;
                lv2_atom_object_get (reinterpret_cast<const LV2_Atom_Object*> (&event->body),
                                     patchSetHelper.mLV2_PATCH__value, &patchValue, 0);

                if (patchValue != nullptr)
                    patchSetHelper.processPatchSet (event, Callback { *this });
            }
]==])

# A time:Position's numbers are converted to integers (the time signature, the bar, the frame)
# whatever they hold; a NaN, an infinity or a number beyond the integer's range makes that
# conversion undefined. Such a field is read as absent, as is every non-finite one; an absent
# field is handed to the framework's parser as an atom of no type (a null one would have the
# address of its body computed from a null pointer, which is undefined too).
set(_tromvale_lv2_time_position_what "the time:Position query of PlayHead::readNewInfo")
set(_tromvale_lv2_time_position_expected [==[
                                        { mLV2_TIME__beatsPerMinute,    &atomBeatsPerMinute },
                                        LV2_ATOM_OBJECT_QUERY_END };

        lv2_atom_object_query (object, query);
]==])
set(_tromvale_lv2_time_position_guarded [==[
                                        { mLV2_TIME__beatsPerMinute,    &atomBeatsPerMinute },
                                        LV2_ATOM_OBJECT_QUERY_END };

        lv2_atom_object_query (object, query);

        // Guarded: a field that is not finite, or beyond the range of the integer it is read
        // into, is read as absent.
        const auto keepWithin = [this] (const LV2_Atom*& atom, double limit)
        {
            if (atom == nullptr)
                return;

            if (const auto parsed = parser.parseNumericAtom<double> (atom))
                if (! (std::abs (*parsed) < limit))
                    atom = nullptr;
        };

        keepWithin (atomFrame, 9.0e18);
        keepWithin (atomSpeed, std::numeric_limits<double>::infinity());
        keepWithin (atomBar, 9.0e18);
        keepWithin (atomBeat, std::numeric_limits<double>::infinity());
        keepWithin (atomBeatUnit, 2.0e9);
        keepWithin (atomBeatsPerBar, 2.0e9);
        keepWithin (atomBeatsPerMinute, std::numeric_limits<double>::infinity());

        static const LV2_Atom absent { 0, 0 };

        for (auto* atom : { &atomFrame, &atomSpeed, &atomBar, &atomBeat, &atomBeatUnit, &atomBeatsPerBar, &atomBeatsPerMinute })
            if (*atom == nullptr)
                *atom = &absent;
]==])

# The atom input's events are read as they say they are: an event that runs past the end of
# the sequence, an object whose properties run past its end, or a URID property shorter than
# a URID would be read beyond the host's buffer, and an empty MIDI event is read one byte past
# its end. The sequence is read up to the first event that does not fit in it, and an event
# that is empty, or an object that is not whole, is passed over.
set(_tromvale_lv2_input_events_what "Ports::forEachInputEvent")
set(_tromvale_lv2_input_events_expected [==[
        if (inputData != nullptr && inputData->atom.type == mLV2_ATOM__Sequence)
            for (const auto* event : lv2_shared::SequenceIterator { lv2_shared::SequenceWithSize { inputData } })
                callback (event);
]==])
set(_tromvale_lv2_input_events_guarded [==[
        // Guarded: only events that lie whole inside the sequence are read.
        if (inputData == nullptr || inputData->atom.type != mLV2_ATOM__Sequence)
            return;

        const auto padded = [] (size_t n) { return (n + 7) & ~(size_t) 7; };
        const auto* forgeUrids = forge.get();

        const auto isWhole = [&] (const LV2_Atom& atom)
        {
            if (atom.size == 0)
                return false;

            JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
            const auto isObject = atom.type == forgeUrids->Object || atom.type == forgeUrids->Blank;
            JUCE_END_IGNORE_WARNINGS_GCC_LIKE

            if (! isObject)
                return true;

            if (atom.size < sizeof (LV2_Atom_Object_Body))
                return false;

            const auto* body = reinterpret_cast<const char*> (&atom + 1);

            for (size_t offset = sizeof (LV2_Atom_Object_Body); offset < atom.size;)
            {
                if (atom.size - offset < sizeof (LV2_Atom_Property_Body))
                    return false;

                const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*> (body + offset);

                if (property->value.size > atom.size - offset - sizeof (LV2_Atom_Property_Body))
                    return false;

                if (property->value.type == forgeUrids->URID && property->value.size != sizeof (LV2_URID))
                    return false;

                offset += padded (sizeof (LV2_Atom_Property_Body) + property->value.size);
            }

            return true;
        };

        const auto* events = reinterpret_cast<const char*> (&inputData->body);
        const auto end = (size_t) inputData->atom.size;

        for (auto offset = sizeof (LV2_Atom_Sequence_Body); offset < end && end - offset >= sizeof (LV2_Atom_Event);)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (events + offset);

            if (event->body.size > end - offset - sizeof (LV2_Atom_Event))
                return;

            if (isWhole (event->body))
                callback (event);

            offset += padded (sizeof (LV2_Atom_Event) + event->body.size);
        }
]==])

# The freeWheeling and enabled ports are read as "above 0.5"; a NaN would then switch the
# plug-in to bypassed, or out of free-wheeling. A NaN keeps the state the port last had.
set(_tromvale_lv2_control_ports_what "Ports::isFreeWheeling and Ports::isEnabled")
set(_tromvale_lv2_control_ports_expected [==[
    bool isFreeWheeling() const noexcept
    {
        if (freeWheeling != nullptr)
            return *freeWheeling > 0.5f;

        return false;
    }

    bool isEnabled() const noexcept
    {
        if (enabled != nullptr)
            return *enabled > 0.5f;

        return true;
    }
]==])
set(_tromvale_lv2_control_ports_guarded [==[
    // Guarded: a NaN on a port keeps the state the port last had.
    bool isFreeWheeling() noexcept
    {
        if (freeWheeling != nullptr && ! std::isnan (*freeWheeling))
            lastFreeWheeling = *freeWheeling > 0.5f;

        return lastFreeWheeling;
    }

    bool isEnabled() noexcept
    {
        if (enabled != nullptr && ! std::isnan (*enabled))
            lastEnabled = *enabled > 0.5f;

        return lastEnabled;
    }

    bool lastFreeWheeling = false, lastEnabled = true;
]==])

# The maximum block length option is converted to an integer whatever it holds (undefined for
# a NaN or an out-of-range float), and the processor's buffers are then allocated for it; a
# sample rate that is not a positive finite number means nothing to the processor. Such an
# instantiation is refused, as one without the option is.
set(_tromvale_lv2_instantiation_what "the maximum block length check of lv2_descriptor's instantiate")
set(_tromvale_lv2_instantiation_expected [==[
            const auto blockSize = parser.parseNumericOption<int64_t> (findMatchingOption (options, blockLengthUrid));

            if (! blockSize.hasValue())
]==])
set(_tromvale_lv2_instantiation_guarded [==[
            // Guarded: a block length of 1 to 2^24 samples and a positive, finite sample rate only.
            const auto* blockLengthOption = findMatchingOption (options, blockLengthUrid);
            const auto blockLength = parser.parseNumericOption<double> (blockLengthOption);

            if (! blockLength.hasValue() || ! (*blockLength >= 1.0 && *blockLength <= (double) (1 << 24))
                || ! (sampleRate > 0.0 && std::isfinite (sampleRate)))
            {
                return nullptr;
            }

            const auto blockSize = parser.parseNumericOption<int64_t> (blockLengthOption);

            if (! blockSize.hasValue())
]==])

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
    tromvale_read_juce_source(text "${client}")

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

    foreach(mend IN LISTS _tromvale_lv2_mends)
        tromvale_replace_once(text "${_tromvale_lv2_${mend}_expected}" "${_tromvale_lv2_${mend}_guarded}"
            "${_tromvale_lv2_${mend}_what}" "${client}")
    endforeach()

    tromvale_write_if_changed("${mended}" "${text}")

    # JUCE's wrapper source only includes juce_LV2_Client.cpp; the copy takes its place.
    tromvale_replace_interface_source(${wrapper_target}
        "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp" "${mended}")
endfunction()

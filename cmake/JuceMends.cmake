# Every mend the build makes to JUCE's sources, in one place.
#
# A mend has a name, the JUCE file it mends (a key, whose path per JUCE version is given below),
# what it replaces, why, and for each JUCE version it knows either the exact text it replaces and
# the text that replaces it, or the reason that version needs no mend (FIXED). The build compiles
# a copy of the file, made at configure time in the build tree, with every mend of that file
# made in the order given here. Configuring stops, naming the mend, when its text is not in the
# file exactly once, and when the JUCE in use is a version the mend says nothing about: the mend
# is then to be looked at again (docs/juce-upgrade.md). Each mend is tested by
# tests/cmake/juce-mends.cmake: that it applies, and that a changed text stops configuring.
#
# A new mend is one more tromvale_juce_mend(...) call below:
#
#   tromvale_juce_mend(name FILE key WHAT "the part of the file it replaces" REASON "why"
#       JUCE 7.0.5 EXPECTED [==[ JUCE's lines ]==] REPLACEMENT [==[ the mended lines ]==])
#
# The build uses Debian's JUCE package (juce-modules-source, 7.0.5), so every mend has one clause,
# for 7.0.5. When that package moves to another release, each mend gains a clause for it: where
# the new release has the same text, the clause names both versions (JUCE 7.0.5 x.y.z ...); where
# it fixes the fault itself, its clause is JUCE x.y.z FIXED "how"; and tromvale_juce_file says
# where each mended file lives in it (docs/juce-upgrade.md).
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/JuceCopies.cmake")

# tromvale_juce_version(out_var modules_dir): the version of the JUCE whose modules are in
# modules_dir, as juce_core says it (e.g. 7.0.5).
function(tromvale_juce_version out_var modules_dir)
    file(STRINGS "${modules_dir}/juce_core/system/juce_StandardHeader.h" lines
         REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER)[ \t]")
    foreach(part MAJOR_VERSION MINOR_VERSION BUILDNUMBER)
        string(REGEX MATCH "JUCE_${part}[ \t]+([0-9]+)" found "${lines}")
        if(NOT found)
            message(FATAL_ERROR "${modules_dir}/juce_core/system/juce_StandardHeader.h defines no JUCE_${part}")
        endif()
        set(${part} "${CMAKE_MATCH_1}")
    endforeach()
    set(${out_var} "${MAJOR_VERSION}.${MINOR_VERSION}.${BUILDNUMBER}" PARENT_SCOPE)
endfunction()

if(NOT JUCE_MODULES_DIR)
    message(FATAL_ERROR "JUCE_MODULES_DIR is not set: JUCE must be found before the mends are read")
endif()
tromvale_juce_version(TROMVALE_JUCE_VERSION "${JUCE_MODULES_DIR}")

# tromvale_juce_file(key version path): the file of JUCE that key names in that version, relative
# to the modules folder.
function(tromvale_juce_file key version path)
    set_property(GLOBAL PROPERTY TROMVALE_JUCE_FILE_${key}_${version} "${path}")
endfunction()

# tromvale_juce_file_path(out_var key): the absolute path of that file in the JUCE in use.
function(tromvale_juce_file_path out_var key)
    get_property(path GLOBAL PROPERTY TROMVALE_JUCE_FILE_${key}_${TROMVALE_JUCE_VERSION})
    if(NOT path)
        message(FATAL_ERROR "JUCE file ${key}: its place in JUCE ${TROMVALE_JUCE_VERSION} is not known "
                            "(cmake/JuceMends.cmake, docs/juce-upgrade.md)")
    endif()
    set(${out_var} "${JUCE_MODULES_DIR}/${path}" PARENT_SCOPE)
endfunction()

# tromvale_juce_mend(name FILE key WHAT what REASON reason JUCE versions... EXPECTED text
#                    REPLACEMENT text | JUCE versions... FIXED how ...): see the top of this file.
# The texts are read argument by argument, so that their semicolons stay theirs.
#
# A mend with ARGUED_LOCK which (one of the locks of source/plugin/ArguedLock.h) gives no
# REPLACEMENT: its text takes one lock with the framework's scoped lock, and the mended text takes
# it through tromvale::realtime::ArguedLock<tromvale::realtime::which> instead (the audio thread's
# argued locks, docs/realtime.md); its REASON may be left out.
function(tromvale_juce_mend name)
    set(keywords FILE WHAT REASON ARGUED_LOCK JUCE EXPECTED REPLACEMENT FIXED)
    set(keyword "")
    set(versions "")
    set(all_versions "")
    set(file "")
    set(which "")
    math(EXPR last "${ARGC} - 1")
    foreach(i RANGE 1 ${last})
        set(arg "${ARGV${i}}")
        if(keyword STREQUAL "JUCE" AND arg MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
            list(APPEND versions "${arg}")
            continue()
        endif()
        if(keyword STREQUAL "" OR keyword STREQUAL "JUCE")
            list(FIND keywords "${arg}" known)
            if(known EQUAL -1)
                message(FATAL_ERROR "JUCE mend ${name}: ${arg} is not one of ${keywords}")
            endif()
            set(keyword "${arg}")
            if(keyword STREQUAL "JUCE")
                set(versions "")
            endif()
            continue()
        endif()
        if(keyword MATCHES "^(EXPECTED|REPLACEMENT|FIXED)$")
            if(NOT versions)
                message(FATAL_ERROR "JUCE mend ${name}: ${keyword} before the JUCE versions it is for")
            endif()
            foreach(version IN LISTS versions)
                set_property(GLOBAL PROPERTY TROMVALE_JUCE_MEND_${name}_${version}_${keyword} "${arg}")
            endforeach()
            list(APPEND all_versions ${versions})
            set(keyword "JUCE")
        else()
            set_property(GLOBAL PROPERTY TROMVALE_JUCE_MEND_${name}_${keyword} "${arg}")
            if(keyword STREQUAL "FILE")
                set(file "${arg}")
            elseif(keyword STREQUAL "ARGUED_LOCK")
                set(which "${arg}")
            endif()
            set(keyword "")
        endif()
    endforeach()
    if(NOT file)
        message(FATAL_ERROR "JUCE mend ${name} names no FILE")
    endif()
    if(which)
        _tromvale_argued_lock_mend(${name} ${which} "${all_versions}")
    endif()
    set_property(GLOBAL APPEND PROPERTY TROMVALE_JUCE_MENDS ${name})
    set_property(GLOBAL APPEND PROPERTY TROMVALE_JUCE_MENDS_OF_${file} ${name})
endfunction()

# The replacements of an ARGUED_LOCK mend (see tromvale_juce_mend), for each of the versions that
# give its text. Stops when a text takes no lock with the framework's scoped lock, or more than one.
function(_tromvale_argued_lock_mend name which versions)
    set(scoped "(const )?(ScopedLock|CriticalSection::ScopedLockType) ")
    set(argued "const tromvale::realtime::ArguedLock<tromvale::realtime::${which}> ")
    foreach(version IN LISTS versions)
        get_property(expected GLOBAL PROPERTY TROMVALE_JUCE_MEND_${name}_${version}_EXPECTED)
        if(expected STREQUAL "")
            continue()
        endif()
        string(REGEX MATCHALL "${scoped}" locks "${expected}")
        list(LENGTH locks count)
        if(NOT count EQUAL 1)
            message(FATAL_ERROR "JUCE mend ${name}: its text for JUCE ${version} takes ${count} scoped locks, "
                                "where an ARGUED_LOCK mend's takes one")
        endif()
        string(REGEX REPLACE "${scoped}" "${argued}" replacement "${expected}")
        set_property(GLOBAL PROPERTY TROMVALE_JUCE_MEND_${name}_${version}_REPLACEMENT "${replacement}")
    endforeach()
    get_property(reason GLOBAL PROPERTY TROMVALE_JUCE_MEND_${name}_REASON)
    if(reason STREQUAL "")
        string(CONCAT reason "The audio thread takes this lock here: taken through tromvale::realtime::ArguedLock<${which}> "
                             "(source/plugin/ArguedLock.h), which RealtimeSanitizer lets through as an argued lock, and "
                             "which is the framework's ScopedLock outside the realtime build (docs/realtime.md).")
        set_property(GLOBAL PROPERTY TROMVALE_JUCE_MEND_${name}_REASON "${reason}")
    endif()
endfunction()

# tromvale_argued_lock_header(key): the mend key_argued_lock_header, which includes
# source/plugin/ArguedLock.h ahead of the file's code, for the file's ARGUED_LOCK mends.
function(tromvale_argued_lock_header key)
    tromvale_juce_mend(${key}_argued_lock_header FILE ${key}
        WHAT "the opening of the juce namespace"
        REASON "tromvale::realtime::ArguedLock, which the file's ARGUED_LOCK mends take their locks through."
        JUCE 7.0.5
        EXPECTED "namespace juce\n{\n"
        REPLACEMENT "// Mended: the audio thread's argued locks (source/plugin/ArguedLock.h).\n#include \"ArguedLock.h\"\n\nnamespace juce\n{\n")
endfunction()

# tromvale_juce_mend_texts(name expected_var replacement_var): the mend's texts for the JUCE in
# use (a replacement may be empty: the lines are then removed); both are empty where that
# version fixes the fault itself. Stops when the mend says
# nothing about this version.
function(tromvale_juce_mend_texts name expected_var replacement_var)
    set(prefix TROMVALE_JUCE_MEND_${name}_${TROMVALE_JUCE_VERSION})
    get_property(fixed GLOBAL PROPERTY ${prefix}_FIXED SET)
    get_property(expected GLOBAL PROPERTY ${prefix}_EXPECTED)
    get_property(has_replacement GLOBAL PROPERTY ${prefix}_REPLACEMENT SET)
    get_property(replacement GLOBAL PROPERTY ${prefix}_REPLACEMENT)
    if(NOT fixed AND (expected STREQUAL "" OR NOT has_replacement))
        message(FATAL_ERROR "JUCE mend ${name} has no text for JUCE ${TROMVALE_JUCE_VERSION}: look at it again for "
                            "that version (cmake/JuceMends.cmake, docs/juce-upgrade.md)")
    endif()
    set(${expected_var} "${expected}" PARENT_SCOPE)
    set(${replacement_var} "${replacement}" PARENT_SCOPE)
endfunction()

# tromvale_mended_juce_text(out_var key [source]): the text of that JUCE file (or of the file
# source, as the tests give it) with every mend of it made, with Unix line ends.
function(tromvale_mended_juce_text out_var key)
    if(ARGC GREATER 2)
        set(source "${ARGV2}")
    else()
        tromvale_juce_file_path(source ${key})
    endif()
    tromvale_read_juce_source(text "${source}")
    get_property(all GLOBAL PROPERTY TROMVALE_JUCE_MENDS_OF_${key})
    foreach(name IN LISTS all)
        tromvale_juce_mend_texts(${name} expected replacement)
        if(expected STREQUAL "")
            continue()
        endif()
        get_property(what GLOBAL PROPERTY TROMVALE_JUCE_MEND_${name}_WHAT)
        tromvale_occurrences(found "${text}" "${expected}")
        if(NOT found STREQUAL "once")
            if(found STREQUAL "none")
                set(found "is not there")
            else()
                set(found "is there more than once")
            endif()
            message(FATAL_ERROR "JUCE mend ${name} does not apply: the text it replaces (${what}) ${found} in "
                                "${source} (JUCE ${TROMVALE_JUCE_VERSION}); look at the mend again "
                                "(cmake/JuceMends.cmake, docs/juce-upgrade.md). The text:\n${expected}")
        endif()
        string(REPLACE "${expected}" "${replacement}" text "${text}")
    endforeach()
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# tromvale_compile_mended(module keys property [folder]): the targets whose property is set compile
# the JUCE module's source (module.cpp) from a copy in the build tree (in juce-mended/folder, by
# default the module's name), which includes each file that one of the keys (a list) names with
# every mend of it made, in place of JUCE's file; every other target compiles JUCE's, or the copy
# of an earlier call for the same module whose property it has. The copy names the module's other
# files by their absolute paths, so that its text is the same in every build tree. (A mended
# file's own relative includes resolve through its JUCE folder, which a target that compiles it
# has on its include path.)
function(tromvale_compile_mended module keys property)
    set(module_dir "${JUCE_MODULES_DIR}/${module}")
    set(folder "${module}")
    if(ARGC GREATER 3)
        set(folder "${ARGV3}")
    endif()
    set(mended "${CMAKE_BINARY_DIR}/juce-mended/${folder}")

    set(unity_file "${module_dir}/${module}.cpp")
    tromvale_read_juce_source(unity "${unity_file}")
    string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${module_dir}/\\1\"" unity "${unity}")
    # A module whose header every target reads from a copy (tromvale_mend_module_header) includes
    # the copy. The module's source, as its targets list it, is the last copy made of it, if any.
    get_property(header GLOBAL PROPERTY TROMVALE_MODULE_HEADER_${module})
    if(header)
        tromvale_replace_once(unity "#include \"${module_dir}/${module}.h\"" "#include \"${header}\""
                              "the include of ${module}.h" "${unity_file}")
    endif()
    get_property(source GLOBAL PROPERTY TROMVALE_MODULE_SOURCE_${module})
    if(NOT source)
        set(source "${unity_file}")
    endif()

    foreach(key IN LISTS keys)
        tromvale_mended_juce_text(text ${key})
        tromvale_juce_file_path(file ${key})
        file(RELATIVE_PATH include "${module_dir}" "${file}")
        get_filename_component(name "${file}" NAME)
        tromvale_write_if_changed("${mended}/${name}" "${text}")
        tromvale_replace_once(unity "#include \"${module_dir}/${include}\"" "#include \"${name}\""
                              "the include of ${name}" "${unity_file}")
    endforeach()
    tromvale_write_if_changed("${mended}/${module}.cpp" "${unity}")

    set(chosen "$<IF:$<BOOL:$<TARGET_PROPERTY:${property}>>,${mended}/${module}.cpp,${source}>")
    tromvale_replace_interface_source(${module} "${source}" "${chosen}")
    set_property(GLOBAL PROPERTY TROMVALE_MODULE_SOURCE_${module} "${chosen}")
endfunction()

# tromvale_mend_module_header(module key): every target of this build tree reads the JUCE module's
# header (module/module.h) from a copy that includes the header that key names with every mend
# of it made, in place of JUCE's, and compiles the module's source (module.cpp) from a copy that
# includes that header. The copies are in juce-mended/include, which comes first on every
# target's include path; the module's other files are read from JUCE through the include path
# (or, from the source's copy, by their absolute paths). A later tromvale_compile_mended of the
# module builds on these copies. Call before any target is made.
function(tromvale_mend_module_header module key)
    set(module_dir "${JUCE_MODULES_DIR}/${module}")
    set(include_dir "${CMAKE_BINARY_DIR}/juce-mended/include")

    tromvale_mended_juce_text(text ${key})
    tromvale_juce_file_path(file ${key})
    file(RELATIVE_PATH include "${module_dir}" "${file}")
    # JUCE's headers are system headers to our code: the copies say so themselves.
    set(system "#pragma GCC system_header\n")
    tromvale_write_if_changed("${include_dir}/${module}/${include}" "${system}${text}")

    set(header_file "${module_dir}/${module}.h")
    tromvale_read_juce_source(header "${header_file}")
    string(REGEX REPLACE "#include \"([^\"]+)\"" "#include <${module}/\\1>" header "${header}")
    tromvale_replace_once(header "#include <${module}/${include}>" "#include \"${include}\""
                          "the include of ${include}" "${header_file}")
    tromvale_write_if_changed("${include_dir}/${module}/${module}.h" "${system}${header}")

    set(unity_file "${module_dir}/${module}.cpp")
    tromvale_read_juce_source(unity "${unity_file}")
    string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${module_dir}/\\1\"" unity "${unity}")
    tromvale_replace_once(unity "#include \"${module_dir}/${module}.h\""
                          "#include \"${include_dir}/${module}/${module}.h\"" "the include of ${module}.h" "${unity_file}")
    tromvale_write_if_changed("${include_dir}/${module}/${module}.cpp" "${unity}")

    tromvale_replace_interface_source(${module} "${unity_file}" "${include_dir}/${module}/${module}.cpp")
    set_property(GLOBAL PROPERTY TROMVALE_MODULE_HEADER_${module} "${include_dir}/${module}/${module}.h")
    set_property(GLOBAL PROPERTY TROMVALE_MODULE_SOURCE_${module} "${include_dir}/${module}/${module}.cpp")
    include_directories(BEFORE "${include_dir}")
endfunction()

# ---------------------------------------------------------------------------------------------
# The files mended, per JUCE version.

# The VST3 wrapper, which the module's VST3 source includes.
tromvale_juce_file(vst3_wrapper 7.0.5 juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp)
# The LV2 wrapper, which also writes the bundle's Turtle.
tromvale_juce_file(lv2_wrapper 7.0.5 juce_audio_plugin_client/LV2/juce_LV2_Client.cpp)
# The Linux XEmbedComponent, which juce_gui_extra.cpp includes (the host side only).
tromvale_juce_file(xembed 7.0.5 juce_gui_extra/native/juce_linux_XEmbedComponent.cpp)

# ---------------------------------------------------------------------------------------------
# The VST3 wrapper trusts what hosts hand it in a few places where a damaged project or a host at
# its limits makes it read or write outside memory. Every replacement is marked "Guarded".

tromvale_juce_mend(vst3_trailer FILE vst3_wrapper
    WHAT "the trailer handling of JuceVST3Component::setStateInformation"
    REASON "The framework's private trailer at the end of a component stream has a length field
that is trusted (a damaged stream makes the wrapper read before the stream's start) and a tree
that recurses once per level. The trailer is read only in the exact form getStateInformation
writes it (the bypass switch set as setJucePrivateStateInformation sets it), by
tromvale::splitComponentState (source/engine/ComponentState.h); any other stream goes to the processor
whole."
    JUCE 7.0.5
    EXPECTED [==[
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
]==]
    REPLACEMENT [==[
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

tromvale_juce_mend(vst3_own_headers FILE vst3_wrapper
    WHAT "the wrapper's first includes"
    REASON "The project's code that the mends call, included before any of the framework's code:
tromvale::splitComponentState (source/engine/ComponentState.h, standard C++ alone) for
vst3_trailer, tromvale::MidiInOrder (source/plugin/MidiInOrder.h) for vst3_midi_in_order, in
the SDK glue that the wrapper includes, and tromvale::realtime::ArguedLock
(source/plugin/ArguedLock.h) for vst3_callback_lock."
    JUCE 7.0.5
    EXPECTED [==[
#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_core/system/juce_CompilerWarnings.h>
]==]
    REPLACEMENT [==[
#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_core/system/juce_CompilerWarnings.h>

// Guarded: the project's code that the mends call (vst3_trailer, vst3_midi_in_order,
// vst3_callback_lock).
#include "ArguedLock.h"
#include "ComponentState.h"
#include "MidiInOrder.h"
]==])

tromvale_juce_mend(vst3_block_length FILE vst3_wrapper
    WHAT "the sample size check of JuceVST3Component::process"
    REASON "A block longer than the wrapper's buffers (prepared for the block size of the last
setupProcessing or setActive) would be rendered past their end: it is answered with silence and
an error, as is a negative length."
    JUCE 7.0.5
    EXPECTED [==[
        if ((processSetup.symbolicSampleSize == Vst::kSample64) != pluginInstance->isUsingDoublePrecision())
            return kResultFalse;
]==]
    REPLACEMENT [==[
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

# The guard that the mend adds after the bus count check.
set(_tromvale_bus_arrangements_guard [==[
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
tromvale_juce_mend(vst3_bus_arrangements FILE vst3_wrapper
    WHAT "the bus count check of JuceVST3Component::setBusArrangements"
    REASON "Arrangement counts below zero, or above zero with no array, make the wrapper read the
array; arrangements with speaker bit 63, which no
speaker has, are negated by the framework's conversion as a signed 64-bit number. They are
refused."
    JUCE 7.0.5
    EXPECTED [==[
        if (numIns > numInputBuses || numOuts > numOutputBuses)
            return false;
]==]
    REPLACEMENT "        if (numIns > numInputBuses || numOuts > numOutputBuses)
            return false;

${_tromvale_bus_arrangements_guard}")

set(_tromvale_parameter_points_body [==[
        {
            ParamChangeInfo result;

            if (queue->getPoint (index, result.offsetSamples, result.value) != kResultTrue || std::isnan (result.value))
                return Optional<ParamChangeInfo>{};

            result.value = jlimit (0.0, 1.0, result.value);
            return makeOptional (result);
        };
]==])
tromvale_juce_mend(vst3_parameter_points FILE vst3_wrapper
    WHAT "the parameter point reader of JuceVST3Component::processParameterChanges"
    REASON "A NaN from the host's parameter points would reach the parameter (and the processor),
and a value outside 0..1 the MIDI controller conversions, which cast it to an int. A point whose
value is NaN is no point; every other value is clamped to 0..1."
    JUCE 7.0.5
    EXPECTED [==[
        const auto getPointFromQueue = [] (Steinberg::Vst::IParamValueQueue* queue, Steinberg::int32 index)
        {
            ParamChangeInfo result;
            return queue->getPoint (index, result.offsetSamples, result.value) == kResultTrue
                   ? makeOptional (result)
                   : nullopt;
        };
]==]
    REPLACEMENT "        // Guarded: a point whose value is NaN is no point; values are clamped to 0..1.
        const auto getPointFromQueue = [] (Steinberg::Vst::IParamValueQueue* queue, Steinberg::int32 index)
${_tromvale_parameter_points_body}")

tromvale_juce_mend(vst3_parameter_values FILE vst3_wrapper
    WHAT "setValueAndNotifyIfChanged"
    REASON "The edit controller hands the host's values to the processor's parameters through the
same function as process does: a NaN from the host is not passed on."
    JUCE 7.0.5
    EXPECTED [==[
static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
    if (param.getValue() == newValue)
        return;
]==]
    REPLACEMENT [==[
static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
    // Guarded: a value that is not a number changes nothing.
    if (param.getValue() == newValue || std::isnan (newValue))
        return;
]==])

tromvale_juce_mend(vst3_scale_before_attached FILE vst3_wrapper
    WHAT "JuceVST3Editor::attached, where the last scale factor is applied again"
    REASON "A host may tell the view its content scale factor before it attaches the view (it
knows its display's scale when it opens the window). attached() then replaced the stored factor
with a fresh one that holds only the last factor received, the host's own forgotten; on Windows
the host window's DPI, read next, became the editor's scale instead (at 1.5 in a host window of
96 dpi the view stayed 620 x 370). The host's factor is kept; the last one received still applies
where the host has given none."
    JUCE 7.0.5
    EXPECTED [==[
            applyScaleFactor (StoredScaleFactor{}.withInternal (owner->lastScaleFactorReceived));
]==]
    REPLACEMENT [==[
            // Guarded: a scale factor the host gave before attaching the view is kept.
            applyScaleFactor (scaleFactor.withInternal (owner->lastScaleFactorReceived));
]==])

tromvale_juce_mend(vst3_queued_x_events FILE vst3_wrapper
    WHAT "EventHandler::onFDIsSet, through which the host's run loop hands the plug-in its events"
    REASON "On Linux the host's run loop calls the plug-in when one of its descriptors is readable,
the X display's connection among them. Xlib reads the events waiting on that connection into its
own queue whenever it waits for a reply (JUCE's window code asks the server for a window's
geometry or properties, and syncs, outside its event handler), and the descriptor is then no
longer readable: the events wait in the queue until more arrive. A view scaled before it is
attached grows right after its window is made, within attached(); the expose of the grown part
waited there, and the view kept the window's old contents beyond its first size, in some runs
and not others. After any descriptor's events the events Xlib already holds are handled
too; JUCE's timers and repaints reach the plug-in through a descriptor of their own, so they wait
no longer than the next of those."
    JUCE 7.0.5
    EXPECTED [==[
    void PLUGIN_API onFDIsSet (Steinberg::Linux::FileDescriptor fd) override
    {
        updateCurrentMessageThread();
        LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }
]==]
    REPLACEMENT [==[
    void PLUGIN_API onFDIsSet (Steinberg::Linux::FileDescriptor fd) override
    {
        updateCurrentMessageThread();
        LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);

        // Guarded: the X events already in Xlib's queue are handled too, since the display's
        // descriptor is not readable while they wait there.
        if (auto* windowSystem = XWindowSystem::getInstanceWithoutCreating())
        {
            if (auto* display = windowSystem->getDisplay())
            {
                const auto queued = [display]
                {
                    XWindowSystemUtilities::ScopedXLock xLock;
                    return X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
                }();

                if (queued > 0)
                    LinuxEventLoopInternal::invokeEventLoopCallbackForFd (
                        X11Symbols::getInstance()->xConnectionNumber (display));
            }
        }
    }
]==])

# The VST3 SDK glue that the wrapper includes (juce_VST3Common.h); the module compiles a copy with
# its mends made (cmake/Vst3WrapperGuard.cmake).
tromvale_juce_file(vst3_common 7.0.5 juce_audio_processors/format_types/juce_VST3Common.h)

tromvale_juce_mend(vst3_midi_in_order FILE vst3_common
    WHAT "MidiEventList::toMidiBuffer"
    REASON "The block's events go into a MidiBuffer one by one with MidiBuffer::addEvent, which looks
for each event's place from the buffer's start: a block of n events costs n * n / 2 steps
(200,000 notes at one instant, minutes). They are added with tromvale::MidiInOrder
(source/plugin/MidiInOrder.h), which puts each where addEvent puts it, in the same bytes, and
appends one at or after the last in constant time."
    JUCE 7.0.5
    EXPECTED [==[
    static void toMidiBuffer (MidiBuffer& result, Steinberg::Vst::IEventList& eventList)
    {
        const auto numEvents = eventList.getEventCount();
]==]
    REPLACEMENT [==[
    static void toMidiBuffer (MidiBuffer& buffer, Steinberg::Vst::IEventList& eventList)
    {
        // Guarded: each event is added in constant time where it comes after the last.
        tromvale::MidiInOrder result (buffer);
        const auto numEvents = eventList.getEventCount();
]==])

# ---------------------------------------------------------------------------------------------
# The LV2 wrapper writes the bundle's Turtle itself (the build's juce_lv2_helper only loads the
# module and asks it to), and writes things there that mean nothing or that the LV2 schemas
# refuse (lv2_validate). The mends keep the Turtle right however often it is written again.

tromvale_juce_mend(lv2_maker_links FILE lv2_wrapper
    WHAT "the maker's foaf:homepage and foaf:mbox in the Turtle"
    REASON "The maker's web site and e-mail address are written only when they are given (the
address as a mailto: IRI); empty, they become \"<>\", the Turtle file itself."
    JUCE 7.0.5
    EXPECTED [=[
              "\t\tfoaf:homepage <" JucePlugin_ManufacturerWebsite "> ;\n"
              "\t\tfoaf:mbox <" JucePlugin_ManufacturerEmail "> ;\n"
]=]
    REPLACEMENT [=[
              << (sizeof (JucePlugin_ManufacturerWebsite) > 1 ? "\t\tfoaf:homepage <" JucePlugin_ManufacturerWebsite "> ;\n" : "")
              << (sizeof (JucePlugin_ManufacturerEmail) > 1 ? "\t\tfoaf:mbox <mailto:" JucePlugin_ManufacturerEmail "> ;\n" : "")
              <<
]=])

tromvale_juce_mend(lv2_doap_project FILE lv2_wrapper
    WHAT "the plug-in's types in the Turtle"
    REASON "The plug-in is also a doap:Project, the subject that doap:maintainer and doap:release
need."
    JUCE 7.0.5
    EXPECTED [=[
             #endif
              " ;\n"
              "\tdoap:name \"" JucePlugin_Name "\" ;\n"
]=]
    REPLACEMENT [=[
             #endif
              " , doap:Project ;\n"
              "\tdoap:name \"" JucePlugin_Name "\" ;\n"
]=])

tromvale_juce_mend(lv2_switch_range FILE lv2_wrapper
    WHAT "the parameters' rdfs:range in the Turtle"
    REASON "A switch is a parameter of range atom:Bool (JUCE's LV2 hosting reads that as a
toggle)."
    JUCE 7.0.5
    EXPECTED [=[
            os << "\trdfs:range atom:Float ;\n";
]=]
    REPLACEMENT [=[
            os << (param.isBoolean() ? "\trdfs:range atom:Bool ;\n" : "\trdfs:range atom:Float ;\n");
]=])

tromvale_juce_mend(lv2_switch_port_property FILE lv2_wrapper
    WHAT "the parameters' lv2:portProperty in the Turtle"
    REASON "A switch has no lv2:toggled port property, which applies to ports only (its range says
it is a switch)."
    JUCE 7.0.5
    EXPECTED [=[
                      "\tlv2:portProperty lv2:enumeration " << (param.isBoolean() ? ", lv2:toggled " : "") << ";\n"
]=]
    REPLACEMENT [=[
                   << (param.isBoolean() ? "" : "\tlv2:portProperty lv2:enumeration ;\n") <<
]=])

tromvale_juce_mend(lv2_unnamed_presets FILE lv2_wrapper
    WHAT "the presets in the Turtle"
    REASON "A program without a name is not published as a preset (the instrument has one,
unnamed)."
    JUCE 7.0.5
    EXPECTED [=[
        for (auto i = 0, end = proc.getNumPrograms(); i < end; ++i)
        {
            os << "<" << getPresetUri (i) << ">\n"
]=]
    REPLACEMENT [=[
        for (auto i = 0, end = proc.getNumPrograms(); i < end; ++i)
        {
            if (proc.getProgramName (i).isEmpty())
                continue;

            os << "<" << getPresetUri (i) << ">\n"
]=])

tromvale_juce_mend(lv2_ui_extension_data FILE lv2_wrapper
    WHAT "the UI's lv2:extensionData in the Turtle"
    REASON "ui:noUserResize is a feature, not extension data: the UI lists it as an optional
feature only."
    JUCE 7.0.5
    EXPECTED [=[
              "\t\topts:interface ,\n"
              "\t\tui:noUserResize ,\n" // resize and noUserResize are always present in the extension data array
              "\t\tui:resize ;\n"
]=]
    REPLACEMENT [=[
              "\t\topts:interface ,\n"
              "\t\tui:resize ;\n"
]=])

tromvale_juce_mend(lv2_ui_optional_features FILE lv2_wrapper
    WHAT "the UI's lv2:optionalFeature in the Turtle"
    REASON "opts:interface is extension data, not a feature: the UI lists it as extension data
only."
    JUCE 7.0.5
    EXPECTED [=[
              "\t\t" << resizeFeatureString << " ,\n"
              "\t\topts:interface ,\n"
              "\t\topts:options ;\n\n"
]=]
    REPLACEMENT [=[
              "\t\t" << resizeFeatureString << " ,\n"
              "\t\topts:options ;\n\n"
]=])

# ---------------------------------------------------------------------------------------------
# What an LV2 host hands the plug-in (a saved state, the events of the atom input port, the
# control ports, the instantiation's options) reaches JUCE's LV2 client unchecked, and in a few
# places a damaged project or preset, or a host's garbage, makes it allocate without bound, read
# outside the host's buffers, turn NaN into a parameter value or convert an out-of-range number
# to an integer. The client copy replaces exactly those lines, each mend marked
# "Guarded" there, in the same fail-closed way as the Turtle mends.

tromvale_juce_mend(lv2_state_string FILE lv2_wrapper
    WHAT "the StateString decoding of LV2PluginInstance::retrieve"
    REASON [=[The StateString property: the byte count in decimal, a '.', then the bytes in JUCE's base64.
The framework's decoder (MemoryBlock::fromBase64Encoding) allocates whatever the count says
(a negative one as a huge size), before it reads a character; std::bad_alloc then leaves the
state interface and the host aborts. The string is decoded only in the exact form
toBase64Encoding writes (a count of at most INT_MAX with no sign or leading zero, and exactly
as many characters of the alphabet as that many bytes take); any other string is refused
whole, the plug-in keeps its values and the host is told the restore failed.]=]
    JUCE 7.0.5
    EXPECTED [==[
        String text (static_cast<const char*> (data), (size_t) size);
        MemoryBlock block;
        block.fromBase64Encoding (text);
        processor->setStateInformation (block.getData(), (int) block.getSize());

        return LV2_STATE_SUCCESS;
]==]
    REPLACEMENT [==[
        // Guarded: only a string in the form store writes is decoded; any other is refused whole.
        const auto* chars = static_cast<const char*> (data);
        const auto length = (size_t) (std::find (chars, chars + size, '\0') - chars);
        const auto numBytes = ::tromvale::base64BlockSize (chars, length);

        if (! numBytes.has_value())
            return LV2_STATE_ERR_UNKNOWN;

        MemoryBlock block;
        block.fromBase64Encoding (String (chars, length));

        if ((uint64) block.getSize() != *numBytes)
            return LV2_STATE_ERR_UNKNOWN;

        processor->setStateInformation (block.getData(), (int) block.getSize());

        return LV2_STATE_SUCCESS;
]==])

tromvale_juce_mend(lv2_own_headers FILE lv2_wrapper
    WHAT "the wrapper's last include"
    REASON "The project's code that the mends call, included after the wrapper's own headers:
tromvale::base64BlockSize (source/engine/Base64Block.h, standard C++ alone) for lv2_state_string,
tromvale::MidiInOrder (source/plugin/MidiInOrder.h) for lv2_midi_in_order_start and
lv2_midi_in_order, and tromvale::realtime::ArguedLock (source/plugin/ArguedLock.h) for
lv2_callback_lock."
    JUCE 7.0.5
    EXPECTED [==[
#include <fstream>
]==]
    REPLACEMENT [==[
#include <fstream>

// Guarded: the project's code that the mends call (lv2_state_string, lv2_midi_in_order,
// lv2_callback_lock).
#include "ArguedLock.h"
#include "Base64Block.h"
#include "MidiInOrder.h"
]==])

tromvale_juce_mend(lv2_parameter_nan FILE lv2_wrapper
    WHAT "the start of ParameterStorage::setValueFromHost"
    REASON [=[A patch:Set whose value is NaN would be converted and set unchecked: a parameter then holds
NaN, which reaches the audio and the saved state. A NaN changes nothing, as in the VST3
wrapper; every other value is clamped to the parameter's range by its conversion.]=]
    JUCE 7.0.5
    EXPECTED [==[
    void setValueFromHost (LV2_URID urid, float value) noexcept
    {
]==]
    REPLACEMENT [==[
    void setValueFromHost (LV2_URID urid, float value) noexcept
    {
        // Guarded: a NaN from the host changes nothing.
        if (std::isnan (value))
            return;

]==])

tromvale_juce_mend(lv2_patch_set_value FILE lv2_wrapper
    WHAT "the patch:Set handling of LV2PluginInstance::run"
    REASON [=[A patch:Set without a patch:value reaches the framework's number parser as a null atom, from
which it computes the address of the atom's body, undefined for a null pointer. Such a
patch:Set is passed over, as the parser would pass it over.]=]
    JUCE 7.0.5
    EXPECTED [==[
            patchSetHelper.processPatchSet (event, Callback { *this });
]==]
    REPLACEMENT [==[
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

tromvale_juce_mend(lv2_time_position FILE lv2_wrapper
    WHAT "the time:Position query of PlayHead::readNewInfo"
    REASON [=[A time:Position's numbers are converted to integers (the time signature, the bar, the frame)
whatever they hold; a NaN, an infinity or a number beyond the integer's range makes that
conversion undefined. Such a field is read as absent, as is every non-finite one; an absent
field is handed to the framework's parser as an atom of no type (a null one would have the
address of its body computed from a null pointer, which is undefined too).]=]
    JUCE 7.0.5
    EXPECTED [==[
                                        { mLV2_TIME__beatsPerMinute,    &atomBeatsPerMinute },
                                        LV2_ATOM_OBJECT_QUERY_END };

        lv2_atom_object_query (object, query);
]==]
    REPLACEMENT [==[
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

tromvale_juce_mend(lv2_input_events FILE lv2_wrapper
    WHAT "Ports::forEachInputEvent"
    REASON [=[The atom input's events are read as they say they are: an event that runs past the end of
the sequence, an object whose properties run past its end, or a URID property shorter than
a URID would be read beyond the host's buffer, and an empty MIDI event is read one byte past
its end. The sequence is read up to the first event that does not fit in it, and an event
that is empty, or an object that is not whole, is passed over.]=]
    JUCE 7.0.5
    EXPECTED [==[
        if (inputData != nullptr && inputData->atom.type == mLV2_ATOM__Sequence)
            for (const auto* event : lv2_shared::SequenceIterator { lv2_shared::SequenceWithSize { inputData } })
                callback (event);
]==]
    REPLACEMENT [==[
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

tromvale_juce_mend(lv2_midi_in_order_start FILE lv2_wrapper
    WHAT "the start of LV2PluginInstance::run"
    REASON "The input's MIDI events go into the block's MidiBuffer one by one with
MidiBuffer::addEvent, which looks for each event's place from the buffer's start: a run call of
n events costs n * n / 2 steps. The run starts a tromvale::MidiInOrder on the buffer
(source/plugin/MidiInOrder.h), through which lv2_midi_in_order adds them."
    JUCE 7.0.5
    EXPECTED [==[
        midi.clear();
        playHead.invalidate();
]==]
    REPLACEMENT [==[
        midi.clear();
        playHead.invalidate();
        tromvale::MidiInOrder midiInOrder (midi); // Guarded: see lv2_midi_in_order
]==])

tromvale_juce_mend(lv2_midi_in_order FILE lv2_wrapper
    WHAT "the MIDI events of LV2PluginInstance::run"
    REASON "Each MIDI event of the input goes where MidiBuffer::addEvent puts it, in the same bytes,
and one at or after the last is appended in constant time (tromvale::MidiInOrder)."
    JUCE 7.0.5
    EXPECTED [==[
                midi.addEvent (event + 1, static_cast<int> (event->body.size), static_cast<int> (event->time.frames));
]==]
    REPLACEMENT [==[
                midiInOrder.add (event + 1, static_cast<int> (event->body.size), static_cast<int> (event->time.frames));
]==])

tromvale_juce_mend(lv2_control_ports FILE lv2_wrapper
    WHAT "Ports::isFreeWheeling and Ports::isEnabled"
    REASON [=[The freeWheeling and enabled ports are read as "above 0.5"; a NaN would then switch the
plug-in to bypassed, or out of free-wheeling. A NaN keeps the state the port last had.]=]
    JUCE 7.0.5
    EXPECTED [==[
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
]==]
    REPLACEMENT [==[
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

tromvale_juce_mend(lv2_instantiation FILE lv2_wrapper
    WHAT "the maximum block length check of lv2_descriptor's instantiate"
    REASON [=[The maximum block length option is converted to an integer whatever it holds (undefined for
a NaN or an out-of-range float), and the processor's buffers are then allocated for it; a
sample rate that is not a positive finite number means nothing to the processor. Such an
instantiation is refused, as one without the option is.]=]
    JUCE 7.0.5
    EXPECTED [==[
            const auto blockSize = parser.parseNumericOption<int64_t> (findMatchingOption (options, blockLengthUrid));

            if (! blockSize.hasValue())
]==]
    REPLACEMENT [==[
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

tromvale_juce_mend(lv2_ui_scale_factor FILE lv2_wrapper
    WHAT "the ui:scaleFactor option of findScaleFactor, read at the UI's instantiation"
    REASON [=[The UI's scale factor becomes the editor's transform and the size the UI asks the host for
(getSizeToContainChild, converted to integers): a NaN, an infinity or 1e30 is undefined
behaviour there, and zero, a negative or a tiny factor asks for a window of no size. A display's
scale lies well within 0.25 to 8 (desktops offer 1 to 4; at 8 the editor's 620 x 370 is
4960 x 2960, which an 8K display still holds); a factor that is not finite or lies outside that
range is read as absent, and the UI opens at a factor of 1.]=]
    JUCE 7.0.5
    EXPECTED [==[
    const auto* scaleFactorOption = findMatchingOption (options, scaleFactorUrid);
    return parser.parseNumericOption<float> (scaleFactorOption);
]==]
    REPLACEMENT [==[
    const auto* scaleFactorOption = findMatchingOption (options, scaleFactorUrid);
    const auto scaleFactor = parser.parseNumericOption<float> (scaleFactorOption);

    // Guarded: a finite factor of 0.25 to 8 only.
    if (! scaleFactor.hasValue() || ! (*scaleFactor >= 0.25f && *scaleFactor <= 8.0f))
        return {};

    return scaleFactor;
]==])

tromvale_juce_mend(lv2_ui_set_scale_factor FILE lv2_wrapper
    WHAT "the ui:scaleFactor option of the UI's setOptions"
    REASON [=[The scale factor a host sets through the UI's opts:interface is taken as the one given at
instantiation is (see lv2_ui_scale_factor), and is guarded the same way: a factor that is not
finite or lies outside 0.25 to 8, or an option without a value, is passed over, and the UI keeps
the factor it has.]=]
    JUCE 7.0.5
    EXPECTED [==[
            scaleFactor = *static_cast<const float*> (opt->value);
            updateScale();
]==]
    REPLACEMENT [==[
            // Guarded: a finite factor of 0.25 to 8 only.
            const auto* factor = static_cast<const float*> (opt->value);

            if (factor == nullptr || ! (*factor >= 0.25f && *factor <= 8.0f))
                continue;

            scaleFactor = *factor;
            updateScale();
]==])

# ---------------------------------------------------------------------------------------------
# The host side (tests and tools) only.

tromvale_juce_mend(xembed_resize_call FILE xembed
    WHAT "the resize call of XEmbedComponent"
    REASON "XEmbedComponent, with which JUCE's VST3 and LV2 hosting embed a plug-in's X11 window,
answers some ConfigureNotify events of the embedded window by posting a call that holds a plain
pointer to itself. A host that closes the plug-in's window before that call is delivered has it
run on freed memory (reopening an editor crashed the host now and then). The call first checks
that its component still exists."
    JUCE 7.0.5
    EXPECTED [=[
                        MessageManager::callAsync ([this] {componentMovedOrResized (owner, true, true);});
]=]
    REPLACEMENT [=[
                        MessageManager::callAsync ([this, component = Component::SafePointer<Component> (&owner)]
                        {
                            if (component != nullptr)
                                componentMovedOrResized (owner, true, true);
                        });
]=])

# JUCE's VST3 hosting, which juce_audio_processors.cpp includes (the host side only). It hands a
# module one value per parameter per block, at the block's start, and turns the controller,
# pitch-wheel and channel-pressure messages of the block into those values: of several in one
# block only the last arrives, and at the wrong sample. The mends make every such message a point
# of its parameter at its own sample, as the VST3 interfaces allow and the module's side reads.
tromvale_juce_file(vst3_hosting 7.0.5 juce_audio_processors/format_types/juce_VST3PluginFormat.cpp)

tromvale_juce_mend(host_vst3_parameter_queue_comment FILE vst3_hosting
    WHAT "the comment of ParamValueQueue"
    REASON "What the queue keeps (host_vst3_parameter_queue)."
    JUCE 7.0.5
    EXPECTED [==[
/*  A queue which can store up to one element.

    This is more memory-efficient than storing large vectors of
    parameter changes that we'll just throw away.
*/
]==]
    REPLACEMENT [==[
/*  Mended: a queue of every point added to it in a block, each at its own sample offset, in the
    order added (a host adds them in time order). Its storage grows to the most points it has held
    in one block and is kept for the blocks after.
*/
]==])

tromvale_juce_mend(host_vst3_parameter_queue FILE vst3_hosting
    WHAT "ParamValueQueue's points, the host's queue of one parameter's changes in a block"
    REASON "The queue keeps one value and reports it at sample offset 0, whatever the points
added to it: a module is handed a single value per parameter per block, at its start. It keeps
every point added in the block instead, each at its own sample offset, in the order added."
    JUCE 7.0.5
    EXPECTED [==[
    Steinberg::int32 PLUGIN_API getPointCount() override { return size; }

    tresult PLUGIN_API getPoint (Steinberg::int32 index,
                                 Steinberg::int32& sampleOffset,
                                 Vst::ParamValue& value) override
    {
        if (! isPositiveAndBelow (index, size))
            return kResultFalse;

        sampleOffset = 0;
        value = cachedValue;

        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (Steinberg::int32,
                                 Vst::ParamValue value,
                                 Steinberg::int32& index) override
    {
        index = size++;
        set ((float) value);

        return kResultTrue;
    }

    void set (float valueIn)
    {
        cachedValue = valueIn;
        size = 1;
    }

    void clear() { size = 0; }

    float get() const noexcept
    {
        jassert (size > 0);
        return cachedValue;
    }

private:
    const Vst::ParamID paramId;
    const Steinberg::int32 parameterIndex;
    float cachedValue;
    Steinberg::int32 size = 0;
    Atomic<int> refCount;
};
]==]
    REPLACEMENT [==[
    // Mended: every point added in the block, each at its own sample offset.
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }

    tresult PLUGIN_API getPoint (Steinberg::int32 index,
                                 Steinberg::int32& sampleOffset,
                                 Vst::ParamValue& value) override
    {
        if (! isPositiveAndBelow (index, points.size()))
            return kResultFalse;

        sampleOffset = points[(size_t) index].sampleOffset;
        value = points[(size_t) index].value;

        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset,
                                 Vst::ParamValue value,
                                 Steinberg::int32& index) override
    {
        index = (Steinberg::int32) points.size();
        points.push_back ({ sampleOffset, value });

        return kResultTrue;
    }

    // The one point of a change made at the start of the block.
    void set (float valueIn)
    {
        points.clear();
        points.push_back ({ 0, (Vst::ParamValue) valueIn });
    }

    void clear() { points.clear(); }

    // The value that the block leaves.
    float get() const noexcept
    {
        jassert (! points.empty());
        return (float) points.back().value;
    }

private:
    struct Point
    {
        Steinberg::int32 sampleOffset;
        Vst::ParamValue value;
    };

    const Vst::ParamID paramId;
    const Steinberg::int32 parameterIndex;
    std::vector<Point> points;
    Atomic<int> refCount;
};
]==])

tromvale_juce_mend(host_vst3_parameter_changes_clear FILE vst3_hosting
    WHAT "ParameterChanges::clear"
    REASON "Clearing the block's parameter changes let go of their queues but left the points in
them, which a queue of one value overwrote: with the queue of every point
(host_vst3_parameter_queue), each queue is emptied too, so that a block holds its own points only."
    JUCE 7.0.5
    EXPECTED [==[
    void clear()
    {
        for (auto* item : queues)
            item->index = notInVector;
]==]
    REPLACEMENT [==[
    void clear()
    {
        // Mended: each queue is emptied as well.
        for (auto* item : queues)
        {
            item->index = notInVector;
            item->ptr->clear();
        }
]==])

tromvale_juce_mend(host_vst3_changes_first FILE vst3_hosting
    WHAT "the order in which VST3PluginInstance::processAudio fills the block's parameter changes"
    REASON "The host's own parameter changes (a parameter set before the block) become the first
point of their parameter, at sample 0, before the points of the block's controller messages,
which associateWith adds (host_vst3_controller_points)."
    JUCE 7.0.5
    EXPECTED [==[
        associateWith (data, buffer);
        associateWith (data, midiMessages);

        cachedParamValues.ifSet ([&] (Steinberg::int32 index, float value)
        {
            inputParameterChanges->set (cachedParamValues.getParamID (index), value);
        });
]==]
    REPLACEMENT [==[
        // Mended: the changes made before the block come first, at sample 0.
        cachedParamValues.ifSet ([&] (Steinberg::int32 index, float value)
        {
            inputParameterChanges->set (cachedParamValues.getParamID (index), value);
        });

        associateWith (data, buffer);
        associateWith (data, midiMessages);
]==])

tromvale_juce_mend(host_vst3_controller_points FILE vst3_hosting
    WHAT "the MIDI input of VST3PluginInstance::associateWith"
    REASON "A controller, pitch-wheel or channel-pressure message that the module maps to a
parameter (IMidiMapping) set that parameter's value for the whole block: the last of the block
reached the module, at sample 0, and the earlier ones were lost. Each becomes a point of its
parameter at the message's own sample, in the block's order, through the VST3 interfaces
(addParameterData, addPoint), within the 2048 messages that the event list takes from a block
and with the values that the framework hands the mapping. The host's parameter follows the value
without sending it again. The other messages become events as before."
    JUCE 7.0.5
    EXPECTED [==[
    void associateWith (Vst::ProcessData& destination, MidiBuffer& midiBuffer)
    {
        midiInputs->clear();
        midiOutputs->clear();

        if (acceptsMidi())
        {
            MidiEventList::hostToPluginEventList (*midiInputs,
                                                  midiBuffer,
                                                  storedMidiMapping,
                                                  [this] (const auto controlID, const auto paramValue)
                                                  {
                                                      if (auto* param = this->getParameterForID (controlID))
                                                          param->setValueNotifyingHost ((float) paramValue);
                                                  });
        }
]==]
    REPLACEMENT [==[
    // Mended: the block's controller messages as points of the parameters that the module maps
    // them to, each at its own sample, up to the event list's 2048 messages a block.
    void addControllerPoints (const MidiBuffer& midiBuffer)
    {
        int count = 0;

        for (const auto metadata : midiBuffer)
        {
            if (++count > 2048)
                break;

            if (metadata.numBytes > 3)
                continue;

            const auto message = metadata.getMessage();
            auto controller = (Vst::CtrlNumber) 0;
            auto value = (Vst::ParamValue) 0;

            if (message.isController())
            {
                controller = (Vst::CtrlNumber) message.getControllerNumber();
                value = message.getControllerValue() / 127.0;
            }
            else if (message.isPitchWheel())
            {
                controller = Vst::kPitchBend;
                value = message.getPitchWheelValue() / 16383.0;
            }
            else if (message.isChannelPressure())
            {
                controller = Vst::kAfterTouch;
                value = message.getChannelPressureValue() / 127.0;
            }
            else
            {
                continue;
            }

            const auto channel = (Steinberg::int16) jlimit (0, 15, message.getChannel() - 1);
            const auto id = storedMidiMapping.getMapping (channel, controller);
            Steinberg::int32 queueIndex = 0, pointIndex = 0;

            if (id == Vst::kNoParamId)
                continue;

            if (auto* queue = inputParameterChanges->addParameterData (id, queueIndex))
                queue->addPoint (metadata.samplePosition, value, pointIndex);

            if (auto* param = getParameterForID (id))
                param->setValueWithoutUpdatingProcessor ((float) value);
        }
    }

    void associateWith (Vst::ProcessData& destination, MidiBuffer& midiBuffer)
    {
        midiInputs->clear();
        midiOutputs->clear();

        if (acceptsMidi())
        {
            // Mended: every mapped controller message is a point at its own sample.
            addControllerPoints (midiBuffer);
            MidiEventList::hostToPluginEventList (*midiInputs, midiBuffer, storedMidiMapping, [] (auto, auto) {});
        }
]==])

# JUCE's LV2 hosting, which juce_audio_processors.cpp includes (the host side only, Linux).
tromvale_juce_file(lv2_hosting 7.0.5 juce_audio_processors/format_types/juce_LV2PluginFormat.cpp)

tromvale_juce_mend(host_lv2_searched_folders FILE lv2_hosting
    WHAT "the LV2 format's reading of the default LV2 path when it is made"
    REASON "Every LV2PluginFormat read every bundle on the default LV2 path (~/.lv2, /usr/lib/lv2,
/usr/local/lib/lv2) when it was made, and lilv keeps the first bundle of a URI that it reads: a
bundle that a host was asked to load was never loaded where another copy of the plug-in was
installed. The format reads only the folders that it is asked to search
(searchPathsForPlugins, as JUCE's plug-in scanner asks it for the default path)."
    JUCE 7.0.5
    EXPECTED [==[
    Pimpl()
    {
        loadAllPluginsFromPaths (getDefaultLocationsToSearch());
]==]
    REPLACEMENT [==[
    Pimpl()
    {
        // Mended: only the folders searched (searchPathsForPlugins) are read.
]==])

# ---------------------------------------------------------------------------------------------
# The JACK device type of the Linux standalone application, which juce_audio_devices.cpp
# includes. The plug-in's shared code is compiled from a copy of juce_audio_devices with these
# mends made (cmake/Plugin.cmake).
tromvale_juce_file(jack_audio 7.0.5 juce_audio_devices/native/juce_linux_JackAudio.cpp)

tromvale_juce_mend(jack_port_names FILE jack_audio
    WHAT "the naming of the JACK device's output ports"
    REASON "The device names its output ports out_1, out_2 and so on. The first two carry the
instrument's stereo pair: they are named out_left and out_right, as a patchbay then shows them
(Tromvale:out_left); any further ones keep their number."
    JUCE 7.0.5
    EXPECTED [=[
            for (int i = 0; i < outputChannels.size(); ++i)
            {
                String outputChannelName;
                outputChannelName << "out_" << ++totalNumberOfOutputChannels;
]=]
    REPLACEMENT [=[
            for (int i = 0; i < outputChannels.size(); ++i)
            {
                String outputChannelName;
                ++totalNumberOfOutputChannels;

                if (i < 2)
                    outputChannelName << (i == 0 ? "out_left" : "out_right");
                else
                    outputChannelName << "out_" << totalNumberOfOutputChannels;
]=])

tromvale_juce_mend(jack_output_ports_active FILE jack_audio
    WHAT "the active output channels of the JACK device"
    REASON "The device hands the audio callback only the output ports that are connected, in
order: with out_left unconnected, out_right would carry the left channel; and every connection
made or broken in a patchbay stops and restarts the audio callback, which prepares the
instrument again. Every output port is active: each carries its own channel, connected or not."
    JUCE 7.0.5
    EXPECTED [=[
        for (int i = 0; i < outputPorts.size(); ++i)
            if (juce::jack_port_connected (outputPorts.getUnchecked (i)))
                newOutputChannels.setBit (i);
]=]
    REPLACEMENT [=[
        newOutputChannels.setRange (0, outputPorts.size(), true);
]=])

tromvale_juce_mend(jack_callback_relay FILE jack_audio
    WHAT "the JACK device's shutdown callbacks"
    REASON "When the JACK server shuts down, JACK calls the device's shutdown callback from its own
threads (from two of them, one after the other, when both notice), and the device closes itself
there and tells no one: the device manager keeps it as its open device, the application stays
silent without a word, and choosing the same JACK output again does nothing (the manager sees
no change). JACK's callbacks other than the audio's now go to a relay of the device's: the
shutdown callbacks note that the server has shut down and tell the device type, once
(jack_server_shutdown_notice), which has the device manager delete the device on the message
thread; the port-connection and xrun callbacks reach the device under the relay's lock, and not
once it is deleted (JACK's notification thread may still deliver them then). The relay outlives
a device whose server has shut down (jack_callback_relay_kept), since the client's callbacks can
no longer be taken back from JACK."
    JUCE 7.0.5
    EXPECTED [=[
        if (JackAudioIODevice* device = (JackAudioIODevice*) callbackArgument)
        {
            device->client = nullptr;
            device->close();
        }
    }
]=]
    REPLACEMENT [=[
        if (JackAudioIODevice* device = (JackAudioIODevice*) callbackArgument)
        {
            device->client = nullptr;
            device->close();
        }
    }

public:
    // Guarded: where JACK's callbacks other than the audio's go.
    struct CallbackRelay
    {
        std::mutex lock;
        JackAudioIODevice* device = nullptr;
        std::atomic<bool> shutDown { false };
        std::function<void()> notifyShutDown;
    };

    std::unique_ptr<CallbackRelay> callbackRelay = std::make_unique<CallbackRelay>();

private:
    static void relayShutdown (void* relay)
    {
        auto& r = *static_cast<CallbackRelay*> (relay);

        if (! r.shutDown.exchange (true) && r.notifyShutDown != nullptr)
            r.notifyShutDown();
    }

    static void relayInfoShutdown (jack_status_t, const char*, void* relay)
    {
        relayShutdown (relay);
    }

    static void relayPortConnect (jack_port_id_t, jack_port_id_t, int, void* relay)
    {
        auto& r = *static_cast<CallbackRelay*> (relay);
        const std::lock_guard<std::mutex> lock (r.lock);

        if (r.device != nullptr)
            r.device->mainThreadDispatcher.updateActivePorts();
    }

    static int relayXrun (void* relay)
    {
        auto& r = *static_cast<CallbackRelay*> (relay);
        const std::lock_guard<std::mutex> lock (r.lock);

        if (r.device != nullptr)
            r.device->xruns++;

        return 0;
    }
]=])

tromvale_juce_mend(jack_callback_relay_registration FILE jack_audio
    WHAT "the registration of the JACK device's callbacks"
    REASON "JACK's callbacks other than the audio's go to the device's relay (jack_callback_relay)."
    JUCE 7.0.5
    EXPECTED [=[
        juce::jack_set_process_callback (client, processCallback, this);
        juce::jack_set_port_connect_callback (client, portConnectCallback, this);
        juce::jack_on_shutdown (client, shutdownCallback, this);
        juce::jack_on_info_shutdown (client, infoShutdownCallback, this);
        juce::jack_set_xrun_callback (client, xrunCallback, this);
]=]
    REPLACEMENT [=[
        {
            const std::lock_guard<std::mutex> lock (callbackRelay->lock);
            callbackRelay->device = this;
        }

        juce::jack_set_process_callback (client, processCallback, this);
        juce::jack_set_port_connect_callback (client, relayPortConnect, callbackRelay.get());
        juce::jack_on_shutdown (client, relayShutdown, callbackRelay.get());
        juce::jack_on_info_shutdown (client, relayInfoShutdown, callbackRelay.get());
        juce::jack_set_xrun_callback (client, relayXrun, callbackRelay.get());
]=])

tromvale_juce_mend(jack_shutdown_client_left FILE jack_audio
    WHAT "the JACK device's close"
    REASON "A client whose server has shut down is left alone: deactivating or closing it would
have JACK's library talk to a server that is gone, and closing it cancels JACK's own threads,
which can abort the application. The client is forgotten, as the device forgot it on JACK's
thread before."
    JUCE 7.0.5
    EXPECTED [=[
    void close() override
    {
        stop();

        if (client != nullptr)
]=]
    REPLACEMENT [=[
    void close() override
    {
        stop();

        // Guarded: a client whose server has shut down is left alone.
        if (callbackRelay->shutDown.load())
            client = nullptr;

        if (client != nullptr)
]=])

tromvale_juce_mend(jack_callback_relay_kept FILE jack_audio
    WHAT "the JACK device's destructor"
    REASON "The device leaves its relay (jack_callback_relay) before it is gone. Once the server
has shut down, a callback from one of JACK's threads may still come after the device manager
has deleted the device: the relay it reaches is kept (a few bytes each time a server shuts
down)."
    JUCE 7.0.5
    EXPECTED [=[
    ~JackAudioIODevice() override
    {
        close();
]=]
    REPLACEMENT [=[
    ~JackAudioIODevice() override
    {
        close();

        // Guarded: the device leaves its relay, which outlives it if the server has shut down.
        {
            const std::lock_guard<std::mutex> lock (callbackRelay->lock);
            callbackRelay->device = nullptr;
        }

        if (callbackRelay->shutDown.load())
            (void) callbackRelay.release();
]=])

tromvale_juce_mend(jack_server_shutdown_notice FILE jack_audio
    WHAT "the JACK device type's creation of devices"
    REASON "What the device type does when the server of one of its devices shuts down
(jack_callback_relay): on the message thread it says so on stderr, forgets the server's
clients and tells the device manager that the list of devices has changed. The manager then
closes the device, which is no longer in the list, and falls back to the default device of
another type, or to none. The application hears of it too (jack_server_shutdown_listener). Opening the audio settings reads the server's clients afresh, so that
choosing JACK and its output again opens a new client once the server is back."
    JUCE 7.0.5
    EXPECTED [=[
        if (inputIndex >= 0 || outputIndex >= 0)
            return new JackAudioIODevice (inputDeviceName, outputDeviceName,
                                          [this] { callDeviceChangeListeners(); });

        return nullptr;
    }

private:
    StringArray inputNames, outputNames;
    bool hasScanned = false;
]=]
    REPLACEMENT [=[
        if (inputIndex >= 0 || outputIndex >= 0)
        {
            auto* device = new JackAudioIODevice (inputDeviceName, outputDeviceName,
                                                  [this] { callDeviceChangeListeners(); });
            device->callbackRelay->notifyShutDown = [this] { serverShutDown.triggerAsyncUpdate(); };
            return device;
        }

        return nullptr;
    }

private:
    // Guarded: a device's server has shut down.
    struct ServerShutDown : public AsyncUpdater
    {
        explicit ServerShutDown (JackAudioIODeviceType& t) : type (t) {}
        ~ServerShutDown() override { cancelPendingUpdate(); }

        void handleAsyncUpdate() override
        {
            const String notice ("the JACK server has shut down; the JACK audio device is closed (choose it "
                                 "again in the audio settings once the server runs)");
            std::cerr << JUCE_JACK_CLIENT_NAME << ": " << notice << std::endl;

            if (jackServerShutdownListener != nullptr)
                jackServerShutdownListener (notice);
            type.inputNames.clear();
            type.outputNames.clear();
            type.callDeviceChangeListeners();
        }

        JackAudioIODeviceType& type;
    };

    StringArray inputNames, outputNames;
    bool hasScanned = false;
    ServerShutDown serverShutDown { *this };
]=])

tromvale_juce_mend(jack_server_shutdown_listener FILE jack_audio
    WHAT "the declaration of the JACK device type"
    REASON "Where the application hears that a JACK server has shut down, beside stderr
(jack_server_shutdown_notice): the standalone application shows the notice in its window, which
no one sees stderr of when it is started from a menu. Called on the message thread with the
notice's text; empty unless the application sets it."
    JUCE 7.0.5
    EXPECTED [=[
class JackAudioIODeviceType;
]=]
    REPLACEMENT [=[
// Guarded: told on the message thread when a device's server has shut down.
std::function<void (const String&)> jackServerShutdownListener;

class JackAudioIODeviceType;
]=])

# ---------------------------------------------------------------------------------------------
# The audio thread: the entry points that hosts and devices call on it are marked nonblocking for
# RealtimeSanitizer (TROMVALE_NONBLOCKING: empty outside the realtime build, cmake/Sanitizers.cmake),
# and what JUCE allocates there is allocated before the first block instead (docs/realtime.md).

tromvale_juce_mend(vst3_process_nonblocking FILE vst3_wrapper
    WHAT "the declaration of JuceVST3Component::process"
    REASON "The host's audio callback: marked, so that RealtimeSanitizer reports whatever it and
everything it calls allocate, lock or wait for."
    JUCE 7.0.5
    EXPECTED [==[
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
]==]
    REPLACEMENT [==[
    tresult PLUGIN_API process (Vst::ProcessData& data) TROMVALE_NONBLOCKING override
    {
]==])

tromvale_juce_mend(vst3_parameter_flag_tls FILE vst3_wrapper
    WHAT "the thread-local flag inParameterChangedCallback"
    REASON [=[The flag is first touched on the audio thread, in processParameterChanges. A thread-local of a
module that a host loads at run time lives in memory that the C library allocates on the first
touch from each thread: the first automated block allocated. On ELF systems the flag is in the
initial-exec model instead, in the static space every thread has from its start (the module's
only thread-local, one byte).]=]
    JUCE 7.0.5
    EXPECTED [==[
static thread_local bool inParameterChangedCallback = false;
]==]
    REPLACEMENT [==[
// Guarded: in memory every thread has from its start, not allocated on the first touch.
#if JUCE_LINUX || JUCE_BSD
static thread_local bool inParameterChangedCallback __attribute__ ((tls_model ("initial-exec"))) = false;
#else
static thread_local bool inParameterChangedCallback = false;
#endif
]==])

tromvale_juce_mend(vst3_midi_reserve FILE vst3_wrapper
    WHAT "the MIDI buffer's reservation in JuceVST3Component::preparePlugin"
    REASON [=[The block's events are read into a buffer reserved for 2048 bytes, some 220 events; a block
that brings more grew it on the audio thread. It is reserved for 64 KiB, some 7000 events, as
the LV2 wrapper's (lv2_midi_reserve) and the processor's own are.]=]
    JUCE 7.0.5
    EXPECTED [==[
        midiBuffer.ensureSize (2048);
]==]
    REPLACEMENT [==[
        // Guarded: room for some 7000 events a block, reserved before the first.
        midiBuffer.ensureSize (65536);
]==])

tromvale_juce_mend(lv2_run_nonblocking FILE lv2_wrapper
    WHAT "the declaration of LV2PluginInstance::run"
    REASON "The host's audio callback: marked for RealtimeSanitizer, as the VST3 wrapper's process is."
    JUCE 7.0.5
    EXPECTED [==[
    void run (uint32_t numSteps)
    {
]==]
    REPLACEMENT [==[
    void run (uint32_t numSteps) TROMVALE_NONBLOCKING
    {
]==])

tromvale_juce_mend(lv2_run_buffer FILE lv2_wrapper
    WHAT "the audio buffer's resize at the start of LV2PluginInstance::run"
    REASON [=[The buffer is allocated for the host's maximum block length when the plug-in is instantiated
(prepare), but run resized it keeping its content, which allocates a new buffer whenever a run
is longer than the one before: hosts that split their cycles at loop points or automation do
that all the time. The buffer now keeps its allocation and only its length changes; only a run
longer than the maximum the host declared, which the host promised not to make, still grows it.
Its content need not be kept: the inputs are copied in and the processor writes every output.]=]
    JUCE 7.0.5
    EXPECTED [==[
        audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), true, false, true);
]==]
    REPLACEMENT [==[
        // Guarded: the allocation made for the maximum block length is kept, whatever the length.
        audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), false, false, true);
]==])

tromvale_juce_mend(lv2_midi_reserve FILE lv2_wrapper
    WHAT "the MIDI buffer's reservation in LV2PluginInstance::prepare"
    REASON [=[The run's MIDI is read from the atom input into a buffer reserved for 8192 bytes, some 900
events; a run that brings more grew it on the audio thread. It is reserved for 64 KiB, some
7000 events (hosts send a few in a run), as the processor's own MIDI buffer is.]=]
    JUCE 7.0.5
    EXPECTED [==[
        midi.ensureSize (8192);
]==]
    REPLACEMENT [==[
        // Guarded: room for some 7000 events a run, reserved before the first.
        midi.ensureSize (65536);
]==])

tromvale_juce_mend(jack_process_nonblocking FILE jack_audio
    WHAT "the JACK device's process callback"
    REASON "JACK's audio callback: marked for RealtimeSanitizer, with everything it calls (the device's
lock, the device manager's, the player's and the processor)."
    JUCE 7.0.5
    EXPECTED [==[
    static int processCallback (jack_nframes_t nframes, void* callbackArgument)
    {
]==]
    REPLACEMENT [==[
    static int processCallback (jack_nframes_t nframes, void* callbackArgument) TROMVALE_NONBLOCKING
    {
]==])

# The audio device manager, which juce_audio_devices.cpp includes.
tromvale_juce_file(device_manager 7.0.5 juce_audio_devices/audio_io/juce_AudioDeviceManager.cpp)

tromvale_juce_mend(device_manager_callback_nonblocking FILE device_manager
    WHAT "the device manager's audio callback (CallbackHandler::audioDeviceIOCallbackWithContext)"
    REASON "Every audio device's callback into the application (ALSA's too, whose thread also waits on
the sound card outside it): marked for RealtimeSanitizer."
    JUCE 7.0.5
    EXPECTED [==[
    void audioDeviceIOCallbackWithContext (const float* const* ins,
                                           int numIns,
                                           float* const* outs,
                                           int numOuts,
                                           int numSamples,
                                           const AudioIODeviceCallbackContext& context) override
    {
        owner.audioDeviceIOCallbackInt (ins, numIns, outs, numOuts, numSamples, context);
]==]
    REPLACEMENT [==[
    void audioDeviceIOCallbackWithContext (const float* const* ins,
                                           int numIns,
                                           float* const* outs,
                                           int numOuts,
                                           int numSamples,
                                           const AudioIODeviceCallbackContext& context) TROMVALE_NONBLOCKING override
    {
        owner.audioDeviceIOCallbackInt (ins, numIns, outs, numOuts, numSamples, context);
]==])

tromvale_juce_mend(device_manager_temp_buffer FILE device_manager
    WHAT "the start of AudioDeviceManager::audioDeviceAboutToStartInt"
    REASON [=[The device manager's temporary buffer (for its second and later callbacks) was first sized in
the audio callback, which allocated it there on the device's first callback. It is sized for
the device's buffer size and output channels as the device starts, before its first callback;
the callback's own resize then finds it large enough.]=]
    JUCE 7.0.5
    EXPECTED [==[
void AudioDeviceManager::audioDeviceAboutToStartInt (AudioIODevice* const device)
{
]==]
    REPLACEMENT [==[
void AudioDeviceManager::audioDeviceAboutToStartInt (AudioIODevice* const device)
{
    // Guarded: allocated before the device's first callback, not in it.
    {
        const ScopedLock sl (audioCallbackLock);
        tempBuffer.setSize (jmax (1, device->getActiveOutputChannels().countNumberOfSetBits()),
                            jmax (1, device->getCurrentBufferSizeSamples()), false, false, true);
    }

]==])

# ---------------------------------------------------------------------------------------------
# clang 22 checks a template's body where clang 14 and GCC 12 wait for its instantiation. The
# processors' module header, with this file, is compiled from copies in clang 22 builds only
# (tromvale_mend_module_header, called by the top-level CMakeLists.txt); the other builds read
# JUCE's own files.
tromvale_juce_file(plugin_instance 7.0.5 juce_audio_processors/processors/juce_AudioPluginInstance.h)

tromvale_juce_mend(plugin_instance_layout_constructor FILE plugin_instance
    WHAT "AudioPluginInstance's constructor from a list of channel layouts"
    REASON [=[The template constructor hands its list to a constructor of AudioProcessor that does not
exist, so no code can call it; clang 22 refuses it where it stands ("no matching constructor").
It is left out.]=]
    JUCE 7.0.5
    EXPECTED [==[
    template <size_t numLayouts>
    AudioPluginInstance (const short channelLayoutList[numLayouts][2]) : AudioProcessor (channelLayoutList) {}
]==]
    REPLACEMENT [==[
    // Mended: the constructor from a list of channel layouts, which no code can call, is left out.
]==])

# ---------------------------------------------------------------------------------------------
# The audio thread's locks (docs/realtime.md#the-locks-on-the-audio-thread): each place that the
# audio thread reaches where the framework takes one of them takes it through
# tromvale::realtime::ArguedLock<which> (source/plugin/ArguedLock.h), which keeps
# RealtimeSanitizer from reporting the lock's own taking and releasing, and nothing else; outside
# the realtime build it is the framework's ScopedLock. The files that no other mend changes are
# compiled from their copies in the realtime build only (cmake/Plugin.cmake).

# The voice pool, which juce_audio_basics.cpp includes: its lock, taken for the whole block and
# again by every handler of a MIDI message that the block calls.
tromvale_juce_file(synthesiser 7.0.5 juce_audio_basics/synthesisers/juce_Synthesiser.cpp)
tromvale_argued_lock_header(synthesiser)

tromvale_juce_mend(synth_block_lock FILE synthesiser ARGUED_LOCK VoicePool
    WHAT "the lock of Synthesiser::processNextBlock"
    JUCE 7.0.5
    EXPECTED [==[
    bool firstEvent = true;

    const ScopedLock sl (lock);
]==])

tromvale_juce_mend(synth_note_on_lock FILE synthesiser ARGUED_LOCK VoicePool
    WHAT "the lock of Synthesiser::noteOn"
    JUCE 7.0.5
    EXPECTED [==[
                          const float velocity)
{
    const ScopedLock sl (lock);

    for (auto* sound : sounds)
]==])

tromvale_juce_mend(synth_note_off_lock FILE synthesiser ARGUED_LOCK VoicePool
    WHAT "the lock of Synthesiser::noteOff"
    JUCE 7.0.5
    EXPECTED [==[
                           const float velocity,
                           const bool allowTailOff)
{
    const ScopedLock sl (lock);
]==])

tromvale_juce_mend(synth_all_notes_off_lock FILE synthesiser ARGUED_LOCK VoicePool
    WHAT "the lock of Synthesiser::allNotesOff"
    JUCE 7.0.5
    EXPECTED [==[
void Synthesiser::allNotesOff (const int midiChannel, const bool allowTailOff)
{
    const ScopedLock sl (lock);
]==])

tromvale_juce_mend(synth_pitch_wheel_lock FILE synthesiser ARGUED_LOCK VoicePool
    WHAT "the lock of Synthesiser::handlePitchWheel"
    JUCE 7.0.5
    EXPECTED [==[
void Synthesiser::handlePitchWheel (const int midiChannel, const int wheelValue)
{
    const ScopedLock sl (lock);
]==])

tromvale_juce_mend(synth_controller_lock FILE synthesiser ARGUED_LOCK VoicePool
    WHAT "the lock of Synthesiser::handleController"
    JUCE 7.0.5
    EXPECTED [==[
        default:    break;
    }

    const ScopedLock sl (lock);
]==])

tromvale_juce_mend(synth_aftertouch_lock FILE synthesiser ARGUED_LOCK VoicePool
    WHAT "the lock of Synthesiser::handleAftertouch"
    JUCE 7.0.5
    EXPECTED [==[
void Synthesiser::handleAftertouch (int midiChannel, int midiNoteNumber, int aftertouchValue)
{
    const ScopedLock sl (lock);
]==])

tromvale_juce_mend(synth_channel_pressure_lock FILE synthesiser ARGUED_LOCK VoicePool
    WHAT "the lock of Synthesiser::handleChannelPressure"
    JUCE 7.0.5
    EXPECTED [==[
void Synthesiser::handleChannelPressure (int midiChannel, int channelPressureValue)
{
    const ScopedLock sl (lock);
]==])

tromvale_juce_mend(synth_sustain_pedal_lock FILE synthesiser ARGUED_LOCK VoicePool
    WHAT "the lock of Synthesiser::handleSustainPedal"
    JUCE 7.0.5
    EXPECTED [==[
void Synthesiser::handleSustainPedal (int midiChannel, bool isDown)
{
    jassert (midiChannel > 0 && midiChannel <= 16);
    const ScopedLock sl (lock);
]==])

tromvale_juce_mend(synth_sostenuto_pedal_lock FILE synthesiser ARGUED_LOCK VoicePool
    WHAT "the lock of Synthesiser::handleSostenutoPedal"
    JUCE 7.0.5
    EXPECTED [==[
void Synthesiser::handleSostenutoPedal (int midiChannel, bool isDown)
{
    jassert (midiChannel > 0 && midiChannel <= 16);
    const ScopedLock sl (lock);
]==])

tromvale_juce_mend(synth_free_voice_lock FILE synthesiser ARGUED_LOCK VoicePool
    WHAT "the lock of Synthesiser::findFreeVoice"
    JUCE 7.0.5
    EXPECTED [==[
                                              const bool stealIfNoneAvailable) const
{
    const ScopedLock sl (lock);
]==])

# The keyboard state, which juce_audio_basics.cpp includes.
tromvale_juce_file(keyboard_state 7.0.5 juce_audio_basics/midi/juce_MidiKeyboardState.cpp)
tromvale_argued_lock_header(keyboard_state)

tromvale_juce_mend(keyboard_state_block_lock FILE keyboard_state ARGUED_LOCK KeyboardState
    WHAT "the lock of MidiKeyboardState::processNextMidiBuffer"
    JUCE 7.0.5
    EXPECTED [==[
                                               const bool injectIndirectEvents)
{
    const ScopedLock sl (lock);
]==])

# The processor's callback lock, taken by each wrapper around processBlock: the VST3 wrapper's, the
# LV2 wrapper's and the standalone application's player (below).
tromvale_juce_mend(vst3_callback_lock FILE vst3_wrapper ARGUED_LOCK ProcessorCallback
    WHAT "the callback lock of JuceVST3Component::processAudio"
    JUCE 7.0.5
    EXPECTED [==[
            const ScopedLock sl (pluginInstance->getCallbackLock());
]==])

tromvale_juce_mend(lv2_callback_lock FILE lv2_wrapper ARGUED_LOCK ProcessorCallback
    WHAT "the callback lock of LV2PluginInstance::run"
    JUCE 7.0.5
    EXPECTED [==[
            const ScopedLock lock { processor->getCallbackLock() };
]==])

# A parameter's listeners and the parameter tree's, which juce_audio_processors.cpp includes: their
# locks, taken when a host automates the parameter.
tromvale_juce_file(audio_processor 7.0.5 juce_audio_processors/processors/juce_AudioProcessor.cpp)
tromvale_argued_lock_header(audio_processor)

tromvale_juce_mend(parameter_listener_lock FILE audio_processor ARGUED_LOCK ParameterListeners
    WHAT "the listener lock of AudioProcessorParameter::sendValueChangedMessageToListeners"
    JUCE 7.0.5
    EXPECTED [==[
void AudioProcessorParameter::sendValueChangedMessageToListeners (float newValue)
{
    ScopedLock lock (listenerLock);
]==])

tromvale_juce_file(value_tree_state 7.0.5 juce_audio_processors/utilities/juce_AudioProcessorValueTreeState.cpp)
tromvale_argued_lock_header(value_tree_state)

tromvale_juce_mend(parameter_tree_listener_lock FILE value_tree_state ARGUED_LOCK ParameterTreeListeners
    WHAT "the lock of ParameterAdapter::LockedListeners::call"
    JUCE 7.0.5
    EXPECTED [==[
        void call (Fn&& fn)
        {
            const CriticalSection::ScopedLockType lock (mutex);
]==])

# The standalone application's audio callback: the JACK device's lock, the device manager's, the
# player's and its MIDI collector's, and the processor's callback lock as the player takes it.
tromvale_argued_lock_header(jack_audio)

tromvale_juce_mend(jack_callback_lock FILE jack_audio ARGUED_LOCK JackDevice
    WHAT "the callback lock of JackAudioIODevice::process"
    JUCE 7.0.5
    EXPECTED [==[
        const ScopedLock sl (callbackLock);

        if (callback != nullptr)
]==])

tromvale_argued_lock_header(device_manager)

tromvale_juce_mend(device_manager_callback_lock FILE device_manager ARGUED_LOCK DeviceManager
    WHAT "the callback lock of AudioDeviceManager::audioDeviceIOCallbackInt"
    JUCE 7.0.5
    EXPECTED [==[
    const ScopedLock sl (audioCallbackLock);

    inputLevelGetter->updateLevel (inputChannelData, numInputChannels, numSamples);
]==])

# The MIDI collector, which juce_audio_devices.cpp includes.
tromvale_juce_file(midi_collector 7.0.5 juce_audio_devices/midi_io/juce_MidiMessageCollector.cpp)
tromvale_argued_lock_header(midi_collector)

tromvale_juce_mend(midi_collector_block_lock FILE midi_collector ARGUED_LOCK MidiCollector
    WHAT "the lock of MidiMessageCollector::removeNextBlockOfMessages"
    JUCE 7.0.5
    EXPECTED [==[
                                                      const int numSamples)
{
    const ScopedLock sl (midiCallbackLock);
]==])

# The player, which juce_audio_utils.cpp includes.
tromvale_juce_file(player 7.0.5 juce_audio_utils/players/juce_AudioProcessorPlayer.cpp)
tromvale_argued_lock_header(player)

tromvale_juce_mend(player_callback_lock FILE player ARGUED_LOCK Player
    WHAT "the player's lock in AudioProcessorPlayer::audioDeviceIOCallbackWithContext"
    JUCE 7.0.5
    EXPECTED [==[
                                                             const AudioIODeviceCallbackContext& context)
{
    const ScopedLock sl (lock);
]==])

tromvale_juce_mend(player_processor_callback_lock FILE player ARGUED_LOCK ProcessorCallback
    WHAT "the processor's callback lock in AudioProcessorPlayer::audioDeviceIOCallbackWithContext"
    JUCE 7.0.5
    EXPECTED [==[
        const ScopedLock sl2 (processor->getCallbackLock());
]==])

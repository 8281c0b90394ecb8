#include "Lv2TestHost.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tromvale::lv2
{
namespace
{
const char* const pluginUri = "https://briv.invalid/plugins/tromvale";

const char* const stateStringUri = "https://briv.invalid/plugins/tromvale:StateString";
} // namespace

const std::array<const char*, 5> parameterIds{"brightness", "attack", "release", "level", "ensemble"};

std::string parameterUri (const char* id)
{
    return std::string (pluginUri) + ":" + id;
}

// A URID is a position in this list plus one, so LV2_ATOM__Sequence is 1 and the first parameter,
// brightness, is 38. Inputs kept as bytes carry these numbers: an entry inserted or moved here
// changes the meaning of every later one.
const std::vector<std::string> fixedUris = []
{
    std::vector<std::string> uris{LV2_ATOM__Sequence,
                                  LV2_ATOM__Chunk,
                                  LV2_ATOM__Object,
                                  LV2_ATOM__Blank,
                                  LV2_ATOM__Bool,
                                  LV2_ATOM__Int,
                                  LV2_ATOM__Long,
                                  LV2_ATOM__Float,
                                  LV2_ATOM__Double,
                                  LV2_ATOM__String,
                                  LV2_ATOM__URID,
                                  LV2_ATOM__Tuple,
                                  LV2_ATOM__Vector,
                                  LV2_ATOM__Path,
                                  LV2_ATOM__frameTime,
                                  LV2_ATOM__beatTime,
                                  LV2_MIDI__MidiEvent,
                                  LV2_PATCH__Set,
                                  LV2_PATCH__Get,
                                  LV2_PATCH__property,
                                  LV2_PATCH__subject,
                                  LV2_PATCH__value,
                                  LV2_TIME__Position,
                                  LV2_TIME__frame,
                                  LV2_TIME__speed,
                                  LV2_TIME__bar,
                                  LV2_TIME__beat,
                                  LV2_TIME__beatUnit,
                                  LV2_TIME__beatsPerBar,
                                  LV2_TIME__beatsPerMinute,
                                  LV2_BUF_SIZE__maxBlockLength,
                                  LV2_BUF_SIZE__minBlockLength,
                                  LV2_BUF_SIZE__sequenceSize,
                                  pluginUri,
                                  stateStringUri,
                                  "https://briv.invalid/plugins/tromvale:Program",
                                  "urn:tromvale:test:unknown"};

    for (const auto* id : parameterIds)
        uris.push_back (parameterUri (id));

    return uris;
}();

// Starts from a copy of the fixed list, so those URIDs do not depend on which URI is asked for
// first.
UridMap::UridMap() : uris (fixedUris) {}

LV2_URID UridMap::map (const char* uri)
{
    // Held over both the search and the append, so two threads that map the same new URI cannot
    // give it two numbers.
    const std::lock_guard<std::mutex> guard (lock);

    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID)i + 1;

    uris.emplace_back (uri);
    // The size after the append is the new entry's index plus one. The result is never 0, which
    // LV2 reserves for "no URID".
    return (LV2_URID)uris.size();
}

const char* UridMap::unmap (LV2_URID id)
{
    const std::lock_guard<std::mutex> guard (lock);
    // 0 and numbers not yet given out yield null rather than an index outside the list.
    return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
}

UridMap& urids()
{
    // Built on first use, which must come after this file's globals are initialised, since the
    // constructor copies fixedUris.
    static UridMap map;
    return map;
}

LV2_URID urid (const char* uri)
{
    return urids().map (uri);
}

// Leaves plugin null and ranges empty when the bundle holds no plug-in; an Instance made from it
// then has no instance either.
Bundle::Bundle (const std::string& path) : world (lilv_world_new())
{
    // lilv expects a bundle's URI to end in a slash, hence the one added to the path.
    LilvNode* uri = lilv_new_file_uri (world, nullptr, (path + "/").c_str());
    lilv_world_load_bundle (world, uri);
    lilv_node_free (uri);

    const auto* plugins = lilv_world_get_all_plugins (world);
    // Takes the first plug-in listed. The world loads nothing but this bundle, so no plug-in
    // installed on the machine can turn up here.
    plugin = lilv_plugins_get (plugins, lilv_plugins_begin (plugins));

    if (plugin == nullptr)
        return;

    // The parameters are described in the plug-in's data file, which lilv reads on demand.
    lilv_world_load_resource (world, lilv_plugin_get_uri (plugin));

    LilvNode* minimum = lilv_new_uri (world, LV2_CORE__minimum);
    LilvNode* maximum = lilv_new_uri (world, LV2_CORE__maximum);

    for (const auto* id : parameterIds)
    {
        LilvNode* parameter = lilv_new_uri (world, parameterUri (id).c_str());
        LilvNode* low = lilv_world_get (world, parameter, minimum, nullptr);
        LilvNode* high = lilv_world_get (world, parameter, maximum, nullptr);

        // A parameter lacking either bound gets no entry, which stateFault later reports as a
        // missing range.
        if (low != nullptr && high != nullptr)
            ranges[id] = Range{(double)lilv_node_as_float (low), (double)lilv_node_as_float (high)};

        // low and high may be null here, which lilv_node_free accepts.
        for (auto* node : {parameter, low, high})
            lilv_node_free (node);
    }

    lilv_node_free (minimum);
    lilv_node_free (maximum);
}

Bundle::~Bundle()
{
    // The plug-in belongs to the world and goes with it, so it is not freed by itself.
    lilv_world_free (world);
}

// Offers the plug-in a block length from 1 up to the given maximum. The maximum is held in a
// member because the option passes its address, not its value.
Instance::Instance (const Bundle& bundle, double sampleRate, uint32_t maximumBlockIn) : maximumBlock (maximumBlockIn)
{
    blockOption = (int32_t)maximumBlockIn;
    const std::vector<LV2_Options_Option> options{
        {LV2_OPTIONS_INSTANCE,
         0,
         urid (LV2_BUF_SIZE__maxBlockLength),
         sizeof (int32_t),
         urid (LV2_ATOM__Int),
         &blockOption},
        {LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &one},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    create (bundle, sampleRate, options.data());
}

// Passes the caller's options on as they are, so that odd ones can be tried. The list must end
// with its own zeroed entry, as none is added here.
Instance::Instance (const Bundle& bundle, double sampleRate, const std::vector<LV2_Options_Option>& options)
{
    // Key and type are compared before the value is read, so the null value of the closing entry
    // is never followed. A negative length counts as 0; cast directly, -1 would ask for buffers of
    // over four thousand million samples.
    for (const auto& option : options)
        if (option.key == urid (LV2_BUF_SIZE__maxBlockLength) && option.type == urid (LV2_ATOM__Int))
            maximumBlock = (uint32_t)std::max (0, *static_cast<const int32_t*> (option.value));

    create (bundle, sampleRate, options.data());
}

void Instance::create (const Bundle& bundle, double sampleRate, const LV2_Options_Option* options)
{
    LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options)};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // The null entry ends the list, as LV2 requires.
    const std::array<const LV2_Feature*, 5> features{
        &urids().mapFeature, &urids().unmapFeature, &optionsFeature, &boundedFeature, nullptr};

    if (bundle.plugin == nullptr)
        return;

    instance = lilv_plugin_instantiate (bundle.plugin, sampleRate, features.data());

    if (instance == nullptr)
        return;

    // Null when the plug-in offers no state interface; save and restore test for that.
    stateInterface =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

    LilvNode* audioClass = lilv_new_uri (bundle.world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri (bundle.world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (bundle.world, LV2_CORE__InputPort);
    const auto numPorts = lilv_plugin_get_num_ports (bundle.plugin);
    // Counted in 64-bit words, which gives the port the 8-byte alignment atoms need. The
    // guardSamples words after the capacity are the fence that check inspects.
    atomOut.assign (atomCapacity / sizeof (uint64_t) + guardSamples, 0);

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (bundle.plugin, index);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (bundle.plugin, port));

        if (lilv_port_is_a (bundle.plugin, port, audioClass))
        {
            // The port is connected past the leading guard, so a write just before or after the
            // buffer lands in memory the host owns and can compare. Every audio port is taken to
            // be an output.
            auto& buffer = audio.emplace_back (maximumBlock + 2 * guardSamples, guardValue);
            lilv_instance_connect_port (instance, index, buffer.data() + guardSamples);
        }
        else if (lilv_port_is_a (bundle.plugin, port, atomClass))
        {
            // Only the index is noted for the input port: run allocates a new sequence for each
            // block and connects it then.
            if (lilv_port_is_a (bundle.plugin, port, inputClass))
                atomInPort = index;
            else
                lilv_instance_connect_port (instance, index, atomOut.data());
        }
        else if (symbol == "enabled")
            lilv_instance_connect_port (instance, index, &enabled);
        else if (symbol == "freeWheeling")
            lilv_instance_connect_port (instance, index, &freeWheeling);
        else
            lilv_instance_connect_port (instance, index, &latency);
    }

    for (auto* node : {audioClass, atomClass, inputClass})
        lilv_node_free (node);
}

// LV2 wants an active instance deactivated before it is freed, so the order here matters.
Instance::~Instance()
{
    if (instance == nullptr)
        return;

    if (active)
        lilv_instance_deactivate (instance);

    lilv_instance_free (instance);
}

// Needs an instance that was created; activate and deactivate do not test for null. The flag tells
// the destructor whether a deactivate is still owed.
void Instance::activate()
{
    lilv_instance_activate (instance);
    active = true;
}

void Instance::deactivate()
{
    lilv_instance_deactivate (instance);
    active = false;
}

void Instance::run (uint32_t frames, const Bytes& sequenceBody)
{
    // The sequence ends where its memory does, so that a read past it is a read past the
    // allocation (which AddressSanitizer reports).
    const Bytes empty (sizeof (LV2_Atom_Sequence_Body), 0);
    const auto& body = sequenceBody.empty() ? empty : sequenceBody;
    const auto size = std::min (body.size(), (size_t)inputCapacity - sizeof (LV2_Atom));
    atomIn.reset (new unsigned char[sizeof (LV2_Atom) + size]);
    const LV2_Atom header{(uint32_t)size, urid (LV2_ATOM__Sequence)};
    std::memcpy (atomIn.get(), &header, sizeof (header));
    std::memcpy (atomIn.get() + sizeof (header), body.data(), size);
    lilv_instance_connect_port (instance, atomInPort, atomIn.get());

    auto* out = reinterpret_cast<LV2_Atom*> (atomOut.data());
    out->type = urid (LV2_ATOM__Chunk);
    out->size = atomCapacity - sizeof (LV2_Atom);
    std::memset (atomOut.data() + atomCapacity / sizeof (uint64_t), 0xa5, guardSamples * sizeof (uint64_t));

    for (auto& buffer : audio)
        std::fill (buffer.begin() + guardSamples, buffer.end() - guardSamples, std::nanf (""));

    lilv_instance_run (instance, frames);
    check (frames);
}

// A note-on at the block's first frame, on the first channel with velocity 100. No note-off
// follows, so the note is still held in later blocks.
void Instance::runNote (uint32_t frames, uint8_t key)
{
    run (frames, Sequence().midi (0, {0x90, key, 100}).bytes());
}

// Records the first fault and then leaves it alone, so later blocks cannot hide where the trouble
// began.
void Instance::check (uint32_t frames)
{
    if (!fault.empty())
        return;

    for (size_t channel = 0; channel < audio.size(); ++channel)
    {
        const auto& buffer = audio[channel];

        for (size_t i = 0; i < buffer.size(); ++i)
        {
            // Buffer index guardSamples is sample 0 of the block; the fault text subtracts the
            // guard again to give the plug-in's own numbering.
            const auto inBlock = i >= guardSamples && i < guardSamples + frames;
            const auto sample = buffer[i];

            if (inBlock && !(std::isfinite (sample) && std::abs (sample) <= 1.0f))
                fault = "output " + std::to_string (channel) + " sample " + std::to_string (i - guardSamples) + " is " +
                        std::to_string (sample);
            else if (!inBlock && i < guardSamples && sample != guardValue)
                fault = "output " + std::to_string (channel) + " written before the block";
            else if (!inBlock && i >= guardSamples + maximumBlock && sample != guardValue)
                fault = "output " + std::to_string (channel) + " written past the buffer";

            if (!fault.empty())
                return;
        }
    }

    const auto* guard = reinterpret_cast<const unsigned char*> (atomOut.data() + atomCapacity / sizeof (uint64_t));

    // The fence is compared byte by byte, so even a one-byte overrun shows. The size test follows
    // because a header may claim more than was written.
    if (std::any_of (guard, guard + guardSamples * sizeof (uint64_t), [] (unsigned char c) { return c != 0xa5; }))
        fault = "atom output written past its capacity";
    else if (reinterpret_cast<const LV2_Atom*> (atomOut.data())->size > atomCapacity - sizeof (LV2_Atom))
        fault = "atom output claims more than its capacity";
}

// Gives nothing when the plug-in has no save function or reports failure, so a partly stored state
// is never returned.
std::optional<State> Instance::save()
{
    if (stateInterface == nullptr || stateInterface->save == nullptr)
        return std::nullopt;

    State state;
    // Captures nothing, as it must convert to a plain C function pointer; the State travels
    // through the handle. The value is copied because the plug-in's memory need not outlast the
    // call.
    const auto store =
        [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
        -> LV2_State_Status
    {
        const auto* bytes = static_cast<const unsigned char*> (value);
        (*static_cast<State*> (handle))[key] = Property{Bytes (bytes, bytes + size), type, flags};
        return LV2_STATE_SUCCESS;
    };

    if (stateInterface->save (lilv_instance_get_handle (instance), store, &state, LV2_STATE_IS_POD, nullptr) !=
        LV2_STATE_SUCCESS)
        return std::nullopt;

    return state;
}

// The plug-in is given pointers into the caller's state, not copies, so they hold only while that
// map is alive and unaltered.
LV2_State_Status Instance::restore (const State& state)
{
    if (stateInterface == nullptr || stateInterface->restore == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    const auto retrieve =
        [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
    {
        const auto& properties = *static_cast<const State*> (handle);
        const auto found = properties.find (key);

        // Null tells the plug-in that the key is absent.
        if (found == properties.end())
            return nullptr;

        *size = found->second.value.size();
        *type = found->second.type;
        *flags = found->second.flags;
        // A value of no bytes still has an address.
        static const unsigned char nothing = 0;
        // An empty vector's data() may be null, which would read as an absent key instead of an
        // empty value.
        return found->second.value.empty() ? &nothing : found->second.value.data();
    };

    return stateInterface->restore (
        lilv_instance_get_handle (instance), retrieve, const_cast<State*> (&state), LV2_STATE_IS_POD, nullptr);
}

namespace
{
// A character's position is its 6-bit value: '.' is 0, 'A' is 1 and '+' is 63. Encoder and decoder
// both rely on this order.
const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
} // namespace

// Writes the byte count, a dot, then one character for every 6 bits, lowest bit of each byte
// first. The single byte 1 gives "1.A.": bits 0-5 make 1, and the two left over make 0.
std::string encodeStateString (const Bytes& bytes)
{
    std::string text = std::to_string (bytes.size()) + ".";
    const auto numBits = bytes.size() * 8;

    for (size_t bit = 0; bit < numBits; bit += 6)
    {
        unsigned value = 0;

        for (unsigned b = 0; b < 6 && bit + b < numBits; ++b)
            value |= ((bytes[(bit + b) / 8] >> ((bit + b) % 8)) & 1u) << b;

        text += alphabet[value];
    }

    return text;
}

// Undoes encodeStateString and refuses text whose count, length or characters do not fit. Spare
// bits in the last character are ignored.
std::optional<Bytes> decodeStateString (const std::string& text)
{
    const auto dot = text.find ('.');

    // At most ten digits pass, so stoull cannot overflow, nor can the count times 8 in 64 bits. An
    // empty count is refused, since stoull would throw on it.
    if (dot == std::string::npos || dot == 0 || dot > 10 ||
        !std::all_of (text.begin(), text.begin() + (std::ptrdiff_t)dot, [] (char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;

    const auto numBytes = std::stoull (text.substr (0, dot));

    // The bits are rounded up to whole characters: 1 byte needs (8 + 5) / 6 = 2, and 3 bytes need
    // 4. Testing this before allocating keeps a huge count with little text from claiming memory.
    if (text.size() - dot - 1 != (numBytes * 8 + 5) / 6)
        return std::nullopt;

    Bytes bytes (numBytes, 0);

    for (size_t i = dot + 1, bit = 0; i < text.size(); ++i, bit += 6)
    {
        const auto value = alphabet.find (text[i]);

        if (value == std::string::npos)
            return std::nullopt;

        for (unsigned b = 0; b < 6 && bit + b < numBytes * 8; ++b)
            bytes[(bit + b) / 8] = (unsigned char)(bytes[(bit + b) / 8] | (((value >> b) & 1u) << ((bit + b) % 8)));
    }

    return bytes;
}

// Picks the id and value of every PARAM tag out of the text after the block's first 8 bytes, by
// plain search rather than an XML parser. Entities are not decoded, and a shorter block gives an
// empty map.
std::map<std::string, std::string> savedParameters (const Bytes& block)
{
    std::map<std::string, std::string> parameters;

    if (block.size() < 8)
        return parameters;

    const std::string xml (block.begin() + 8, block.end());
    const auto attribute = [] (const std::string& tag, const std::string& name) -> std::optional<std::string>
    {
        // The leading space keeps "id" from matching the end of a longer attribute name. With the
        // equals sign and quote it makes the 3 added to the name's length below.
        const auto start = tag.find (" " + name + "=\"");

        if (start == std::string::npos)
            return std::nullopt;

        const auto from = start + name.size() + 3;
        const auto end = tag.find ('"', from);
        return end == std::string::npos ? std::nullopt : std::optional<std::string> (tag.substr (from, end - from));
    };

    for (auto at = xml.find ("<PARAM "); at != std::string::npos; at = xml.find ("<PARAM ", at + 1))
    {
        const auto tag = xml.substr (at, xml.find ('>', at) - at);
        const auto id = attribute (tag, "id");
        const auto value = attribute (tag, "value");

        // The bracketed words are not numbers, so a repeated id or a missing value fails in
        // stateFault and is left out by stateValues.
        if (id.has_value())
            parameters[*id] = parameters.count (*id) != 0 ? "(repeated)" : value.value_or ("(none)");
    }

    return parameters;
}

namespace
{
std::optional<Bytes> stateBlock (const State& state)
{
    const auto found = state.find (urid (stateStringUri));

    if (found == state.end() || found->second.type != urid (LV2_ATOM__String))
        return std::nullopt;

    const auto& value = found->second.value;
    // Stops at the first NUL, as an atom string's size includes its terminator; without one the
    // whole value is taken.
    const std::string text (value.begin(), std::find (value.begin(), value.end(), '\0'));
    return decodeStateString (text);
}
} // namespace

// Describes the first thing wrong with the saved state, or returns an empty string when every
// parameter is there, finite and within the Turtle's range, ends included.
std::string stateFault (const Bundle& bundle, const State& state)
{
    const auto block = stateBlock (state);

    if (!block.has_value())
        return "the saved state holds no StateString that decodes";

    const auto saved = savedParameters (*block);

    for (const auto* id : parameterIds)
    {
        const auto value = saved.find (id);
        const auto range = bundle.ranges.find (id);

        if (value == saved.end())
            return std::string ("the saved state has no ") + id;

        if (range == bundle.ranges.end())
            return std::string ("the Turtle gives no range for ") + id;

        char* end = nullptr;
        const auto number = std::strtod (value->second.c_str(), &end);

        // strtod leaves end on the first character it could not use, so trailing text is refused.
        // Empty text needs its own test, because end then points at the NUL. strtod also accepts
        // "nan" and "inf", hence isfinite.
        if (value->second.empty() || *end != '\0' || !std::isfinite (number) || number < range->second.minimum ||
            number > range->second.maximum)
            return std::string ("the saved state has ") + id + " = " + value->second;
    }

    return {};
}

// Unlike stateFault, skips what does not parse and applies no range, so a state that cannot be
// decoded gives an empty map.
std::map<std::string, double> stateValues (const State& state)
{
    std::map<std::string, double> values;

    if (const auto block = stateBlock (state))
        for (const auto& [id, text] : savedParameters (*block))
        {
            char* end = nullptr;
            const auto number = std::strtod (text.c_str(), &end);

            if (!text.empty() && *end == '\0')
                values[id] = number;
        }

    return values;
}

// The zeroed body header sets the time unit to 0, which means event times are in frames.
Sequence::Sequence() : body (sizeof (LV2_Atom_Sequence_Body), 0) {}

// Appends an event and pads it to 8 bytes, as sequences require. A 3-byte MIDI message takes 16 +
// 3 = 19 bytes, padded to 24, while the atom's size stays 3. Frames are not checked for order or
// range.
Sequence& Sequence::event (int64_t frame, LV2_URID type, const Bytes& atomBody)
{
    const auto start = body.size();
    body.resize (start + sizeof (LV2_Atom_Event) + atomBody.size());
    LV2_Atom_Event header{};
    header.time.frames = frame;
    header.body = LV2_Atom{(uint32_t)atomBody.size(), type};
    std::memcpy (body.data() + start, &header, sizeof (header));
    std::copy (atomBody.begin(), atomBody.end(), body.begin() + (std::ptrdiff_t) (start + sizeof (header)));
    body.resize ((body.size() + 7) & ~(size_t)7, 0);
    return *this;
}

Sequence& Sequence::midi (int64_t frame, const Bytes& message)
{
    return event (frame, urid (LV2_MIDI__MidiEvent), message);
}

// objectType is the atom's type, such as Object or Blank, and otype the class within the body.
// Each property is padded to 8 bytes, and the object's size includes that padding, even after the
// last one.
Sequence& Sequence::object (int64_t frame,
                            LV2_URID objectType,
                            LV2_URID otype,
                            const std::vector<std::tuple<LV2_URID, LV2_URID, Bytes>>& properties)
{
    Bytes objectBody = bytesOf (LV2_Atom_Object_Body{0, otype});

    for (const auto& [key, type, value] : properties)
    {
        const auto header = bytesOf (LV2_Atom_Property_Body{key, 0, LV2_Atom{(uint32_t)value.size(), type}});
        objectBody.insert (objectBody.end(), header.begin(), header.end());
        objectBody.insert (objectBody.end(), value.begin(), value.end());
        objectBody.resize ((objectBody.size() + 7) & ~(size_t)7, 0);
    }

    return event (frame, objectType, objectBody);
}

// Neither the property nor the value's type is checked, so mismatched ones can be sent. With a
// 4-byte value the object body is 8 + 24 + 24 = 56 bytes.
Sequence& Sequence::set (int64_t frame, LV2_URID property, LV2_URID type, const Bytes& value)
{
    return object (frame,
                   urid (LV2_ATOM__Object),
                   urid (LV2_PATCH__Set),
                   {{urid (LV2_PATCH__property), urid (LV2_ATOM__URID), bytesOf (property)},
                    {urid (LV2_PATCH__value), type, value}});
}

// Adds the bytes without header or padding, for malformed events. After 3 raw bytes the next event
// starts off the 8-byte boundary.
Sequence& Sequence::raw (const Bytes& bytes)
{
    body.insert (body.end(), bytes.begin(), bytes.end());
    return *this;
}
} // namespace tromvale::lv2

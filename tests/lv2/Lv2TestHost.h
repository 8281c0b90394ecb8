#pragma once

// A host of the built LV2 bundle on Debian's lilv and the raw LV2 C interfaces, for the hostile
// LV2 input table and its fuzzer: nothing between it and the plug-in cleans up what it hands
// over. lilv finds and instantiates the plug-in; the atom ports, the control ports and the state
// interface are driven directly, with guard samples and bytes around every output buffer.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tromvale::lv2
{
using Bytes = std::vector<unsigned char>;

// URIDs in a fixed order: the URIs below have the numbers 1, 2, ... in every run, so that
// the fuzzer's inputs and seeds name the same things whatever the plug-in maps later. Any
// thread may map and unmap (a plug-in, its UI and the host at once).
class UridMap
{
public:
    UridMap();

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid);

    LV2_URID_Map mapData{this, [] (LV2_URID_Map_Handle h, const char* uri) { return self (h).map (uri); }};
    LV2_URID_Unmap unmapData{this, [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return self (h).unmap (urid); }};
    LV2_Feature mapFeature{LV2_URID__map, &mapData};
    LV2_Feature unmapFeature{LV2_URID__unmap, &unmapData};

private:
    static UridMap& self (void* handle) { return *static_cast<UridMap*> (handle); }

    std::mutex lock;
    std::vector<std::string> uris;
};

// The process's one map.
UridMap& urids();

// The URIs the fixed order starts with, and the parameter IDs, in that order.
extern const std::vector<std::string> fixedUris;
extern const std::array<const char*, 5> parameterIds;
std::string parameterUri (const char* id);

struct Range
{
    double minimum = 0.0, maximum = 0.0;
};

// The built bundle (the path is the bundle's folder), loaded once per process.
class Bundle
{
public:
    explicit Bundle (const std::string& path);
    ~Bundle();

    Bundle (const Bundle&) = delete;
    Bundle& operator= (const Bundle&) = delete;

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;

    // Every parameter's range, as the Turtle gives it, by ID; empty where the Turtle lacks one.
    std::map<std::string, Range> ranges;
};

// One property of a saved state, as a host keeps it.
struct Property
{
    Bytes value;
    LV2_URID type = 0;
    uint32_t flags = 0;
};
using State = std::map<LV2_URID, Property>;

// An instance of the plug-in with every port connected to buffers of the host's own.
class Instance
{
public:
    static constexpr uint32_t atomCapacity = 1 << 16;
    static constexpr size_t guardSamples = 64;
    static constexpr float guardValue = 1234.5f;

    // With maxBlockLength and minBlockLength options of maximumBlock and 1, or the options given.
    Instance (const Bundle& bundle, double sampleRate, uint32_t maximumBlock);
    Instance (const Bundle& bundle, double sampleRate, const std::vector<LV2_Options_Option>& options);
    ~Instance();

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool valid() const { return instance != nullptr; }
    void activate();
    void deactivate();

    // Runs one block with the input sequence's body (unit, padding, events) as given, cut at
    // the port's capacity.
    void run (uint32_t frames, const Bytes& sequenceBody = {});

    // A block that starts one note of the given key.
    void runNote (uint32_t frames, uint8_t key = 67);

    float enabled = 1.0f, freeWheeling = 0.0f;

    // The most bytes of the input sequence that run hands over: the port's buffer, atomCapacity
    // unless a test gives the host a larger one.
    uint32_t inputCapacity = atomCapacity;

    // The state as store writes it; nullopt when store does not succeed.
    std::optional<State> save();
    LV2_State_Status restore (const State& state);

    // Empty when every output sample of every block so far was finite and within -1..1 and no
    // guard sample or byte changed; otherwise what was wrong, first.
    const std::string& outputFault() const { return fault; }

    uint32_t maximumBlock = 0;

private:
    void create (const Bundle& bundle, double sampleRate, const LV2_Options_Option* options);
    void check (uint32_t frames);

    LilvInstance* instance = nullptr;
    const LV2_State_Interface* stateInterface = nullptr;
    bool active = false;
    std::vector<std::vector<float>> audio;
    std::unique_ptr<unsigned char[]> atomIn;
    std::vector<uint64_t> atomOut;
    uint32_t atomInPort = 0;
    float latency = 0.0f;
    std::string fault;
    int32_t blockOption = 0, one = 1;
};

// JUCE's base64 (the StateString's form): the byte count, '.', then 6 bits a character, the
// low bits first, from the alphabet ".A-Za-z0-9+".
std::string encodeStateString (const Bytes& bytes);
std::optional<Bytes> decodeStateString (const std::string& text);

// The parameters in a saved block (the processor's XML behind its 8-byte header): each
// PARAM's id and value, as the text gives them.
std::map<std::string, std::string> savedParameters (const Bytes& block);

// Empty when the state holds a StateString whose block names every parameter once with a
// finite value in its range; otherwise what is wrong.
std::string stateFault (const Bundle& bundle, const State& state);

// The parameter values in a state, by ID (those that read as numbers).
std::map<std::string, double> stateValues (const State& state);

// The sequence body of events, built up as the plug-in's input port receives them.
class Sequence
{
public:
    Sequence();

    // An event at the frame with an atom of the type and body given.
    Sequence& event (int64_t frame, LV2_URID type, const Bytes& body);
    Sequence& midi (int64_t frame, const Bytes& message);
    // A patch:Set of the property to an atom of the type and body given.
    Sequence& set (int64_t frame, LV2_URID property, LV2_URID type, const Bytes& value);
    // An object of the otype with the properties (key, type, body) given.
    Sequence& object (int64_t frame,
                      LV2_URID objectType,
                      LV2_URID otype,
                      const std::vector<std::tuple<LV2_URID, LV2_URID, Bytes>>& properties);
    // Raw bytes after the events so far.
    Sequence& raw (const Bytes& bytes);

    const Bytes& bytes() const { return body; }

private:
    Bytes body;
};

template <typename T> Bytes bytesOf (const T& value)
{
    Bytes result (sizeof (T));
    std::memcpy (result.data(), &value, sizeof (T));
    return result;
}

// The parts, one after another.
inline Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes result;

    for (const auto& part : parts)
        for (const auto byte : part)
            result.push_back (byte);

    return result;
}

LV2_URID urid (const char* uri);
} // namespace tromvale::lv2

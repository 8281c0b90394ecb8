/*
 * Builds a table of damaged inputs, each a plain byte string, and plays one at a time into a new
 * plug-in instance. The first byte picks the path: 'S' restores a state of one property, 'E' sets
 * two control ports and runs an event sequence, and anything else applies nothing. restoreInput
 * and eventsInput write the layout that runHostileInput reads back by fixed offsets, so the two
 * sides must change together. The runner saves before and after the input, and a failed check ends
 * the run with its text in the outcome's fault. The restore status and whether values changed are
 * only reported, for the caller to weigh against the row's Expect.
 */
#include "HostileLv2Inputs.h"

#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <limits>

namespace tromvale::lv2
{
namespace
{
// Each instance in the runner uses this pair, and rows place their events against it: frames 0 to
// 255 lie inside a block.
constexpr double rate = 48000.0;
constexpr uint32_t block = 256;

const char* const stateStringUri = "https://briv.invalid/plugins/tromvale:StateString";
const char* const programUri = "https://briv.invalid/plugins/tromvale:Program";

// Inputs carry a small selector instead of the URID, because URIDs are handed out at run time and
// would not mean the same in another process. From 5 up the result is 0, which LV2 keeps for no
// type.
LV2_URID typeFor (uint8_t type)
{
    switch (type)
    {
    case 0:
        return urid (LV2_ATOM__String);
    case 1:
        return urid (LV2_ATOM__Int);
    case 2:
        return urid (LV2_ATOM__Chunk);
    case 3:
        return urid (LV2_ATOM__Float);
    case 4:
        return urid (LV2_ATOM__Path);
    default:
        return 0;
    }
}

// Every byte gives a key: from 2 up it is one outside the two named above, so no input is out of
// range here.
LV2_URID keyFor (uint8_t key)
{
    return key == 0 ? urid (stateStringUri) : key == 1 ? urid (programUri) : urid ("urn:tromvale:test:unknown");
}

// The known values every input starts from, all away from their defaults.
const std::vector<std::pair<const char*, float>> knownValues{
    {"brightness", 0.25f}, {"attack", 50.0f}, {"release", 300.0f}, {"level", -18.0f}, {"ensemble", 1.0f}};

// All the values are set on frame 0, so one run of this block puts them in place.
Bytes knownValuesBlock()
{
    Sequence sequence;

    for (const auto& [id, value] : knownValues)
        sequence.set (0, urid (parameterUri (id).c_str()), urid (LV2_ATOM__Float), bytesOf (value));

    return sequence.bytes();
}

// The floats lie at offsets 1 and 5, which are not aligned, hence the memcpy. A float that is not
// wholly there reads as 0: an input of 5 bytes gives its enabled value and 0 for freeWheeling.
float floatAt (const Bytes& input, size_t at)
{
    float value = 0.0f;

    if (input.size() >= at + sizeof (float))
        std::memcpy (&value, input.data() + at, sizeof (float));

    return value;
}

// A number in a row's name, its sign as a word (the seeds' file names keep letters and digits).
std::string text (double value)
{
    // NaN is settled first, and by signbit, since a comparison with 0 is false for it and would
    // lose the sign.
    if (std::isnan (value))
        return std::signbit (value) ? "minus NaN" : "NaN";

    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "%.6g", std::abs (value));
    std::string digits (buffer);
    // The exponent's plus sign goes: -1e30 prints as 1e+30 after abs and ends as "minus 1e30", and
    // 2147483647 ends as "2.14748e09".
    digits.erase (std::remove (digits.begin(), digits.end(), '+'), digits.end());
    return (std::signbit (value) ? "minus " : "") + digits;
}

// The bytes are kept as they are, with any NUL among them, so comparing two results compares the
// whole property. A state without the key gives an empty string.
std::string stateString (const State& state)
{
    const auto found = state.find (urid (stateStringUri));
    return found == state.end() ? std::string() : std::string (found->second.value.begin(), found->second.value.end());
}
} // namespace

// Tag, key selector and type selector take one byte each, and runHostileInput reads the value from
// offset 3 to the end.
Bytes restoreInput (uint8_t key, uint8_t type, const Bytes& value)
{
    return join ({Bytes{'S', key, type}, value});
}

// No terminating NUL is added; a row that wants one appends it to its text.
Bytes restoreInput (uint8_t key, uint8_t type, const std::string& value)
{
    return restoreInput (key, type, Bytes (value.begin(), value.end()));
}

// The tag is at 0, enabled at 1 to 4, freeWheeling at 5 to 8, and the sequence body runs from 9 to
// the end.
Bytes eventsInput (const Bytes& sequenceBody, float enabled, float freeWheeling)
{
    return join ({Bytes{'E'}, bytesOf (std::array<float, 2>{enabled, freeWheeling}), sequenceBody});
}

Outcome runHostileInput (const Bundle& bundle, const Bytes& input)
{
    Outcome outcome;
    // Returns a copy of the outcome, so a restore status recorded before the failure still reaches
    // the caller.
    const auto fail = [&outcome] (const std::string& what)
    {
        outcome.fault = what;
        return outcome;
    };

    Instance instance (bundle, rate, block);

    if (!instance.valid())
        return fail ("the plug-in did not instantiate");

    instance.activate();
    // With the values off their defaults before the first save, an input that resets the plug-in
    // shows up as a change instead of passing unseen.
    instance.run (block, knownValuesBlock());
    const auto before = instance.save();

    if (!before.has_value())
        return fail ("store failed before the input");

    // An 'S' with fewer than 3 bytes matches neither branch, so nothing is applied and the checks
    // below still run.
    if (!input.empty() && input[0] == 'S' && input.size() >= 3)
    {
        State state;
        state[keyFor (input[1])] =
            Property{Bytes (input.begin() + 3, input.end()), typeFor (input[2]), LV2_STATE_IS_POD};
        // No other path sets this, so for every other input the outcome keeps its initial status.
        outcome.restore = instance.restore (state);
    }
    else if (!input.empty() && input[0] == 'E')
    {
        // Both ports are set before the run and not put back, so the blocks after the input are
        // run with them too.
        instance.enabled = floatAt (input, 1);
        instance.freeWheeling = floatAt (input, 5);
        // The start is held to the input's length: 4 bytes give an empty body, where an offset of
        // 9 would point past the end.
        instance.run (block,
                      Bytes (input.begin() + std::min<std::ptrdiff_t> (9, (std::ptrdiff_t)input.size()), input.end()));
    }

    // A note and two further blocks follow, so that damage done by the input has audio to show
    // itself in before the output is checked.
    instance.runNote (block);
    instance.run (block);
    instance.run (block);

    if (!instance.outputFault().empty())
        return fail (instance.outputFault());

    const auto after = instance.save();

    if (!after.has_value())
        return fail ("store failed after the input");

    if (const auto fault = stateFault (bundle, *after); !fault.empty())
        return fail (fault);

    // Parsed values are compared here, not raw bytes, against the save made once the known values
    // were in place.
    outcome.changed = stateValues (*after) != stateValues (*before);

    // The restore goes to a second instance, which has nothing of the first one's but the saved
    // state.
    Instance fresh (bundle, rate, block);
    fresh.activate();

    if (const auto status = fresh.restore (*after); status != LV2_STATE_SUCCESS)
        return fail ("the saved state does not restore: status " + std::to_string ((int)status));

    // A note is played before the second save, so that save comes from an instance that has
    // processed audio with the restored values.
    fresh.runNote (block);
    const auto again = fresh.save();

    if (!fresh.outputFault().empty())
        return fail ("after the saved state is restored: " + fresh.outputFault());

    // The text must come back byte for byte: saving, restoring and saving again may not drift.
    if (!again.has_value() || stateString (*again) != stateString (*after))
        return fail ("the saved state does not save again the same");

    return outcome;
}

std::vector<HostileInput> hostileInputs (const std::string& blockCorpus)
{
    std::vector<HostileInput> rows;
    // Without an expectation a row is Expect::any: the input may be taken or refused, but each
    // check in runHostileInput still applies.
    const auto add = [&rows] (std::string name, Bytes input, Expect expect = Expect::any) {
        rows.push_back ({std::move (name), std::move (input), expect});
    };

    // The StateString: wrong types and sizes, every kind of count, and base64 garbage.
    const std::string valid = encodeStateString (Bytes{1, 2, 3, 4, 5, 6, 7});
    // These four rows carry the same well-formed text, so only the type can be the ground for
    // refusal. Selector 5 is past typeFor's cases and gives type 0.
    add ("state string as an Int", restoreInput (0, 1, valid), Expect::refused);
    add ("state string as a Chunk", restoreInput (0, 2, valid), Expect::refused);
    add ("state string as a Path", restoreInput (0, 4, valid), Expect::refused);
    add ("state string with no type", restoreInput (0, 5, valid), Expect::refused);
    add ("state string of no bytes", restoreInput (0, 0, Bytes{}), Expect::refused);
    add ("state string of a NUL alone", restoreInput (0, 0, Bytes{0}), Expect::refused);
    // Selector 2 gives a key the plug-in does not know, so the state holds no property it could
    // read.
    add ("state key unknown", restoreInput (2, 0, valid), Expect::refused);

    // First counts that are negative or too large, then counts spelt with a sign, space, leading
    // zero or hex prefix, then missing or extra dots, then a plain count with the wrong data.
    // Seven bytes are 56 bits and need ten base64 characters: "7.A" has one, and "7.AAAAAAAAA!"
    // has ten with the last outside the alphabet. The loop variable hides the function text in
    // here.
    for (const auto* text : {"-1.",
                             "-1.AAAA",
                             "4294967295.",
                             "4294967296.AAAA",
                             "18446744073709551615.",
                             "99999999999999999999.",
                             "2147483647.",
                             "2147483648.",
                             "-2147483648.",
                             "+7.",
                             " 7.",
                             "7 .",
                             "07.",
                             "0x7.",
                             "7",
                             ".",
                             "..",
                             "7..",
                             "",
                             "7.A",
                             "7.AAAAAAAAAAAAAAAAAAAAAA",
                             "7.AAAAAAAAA!",
                             "7.AAAA AAAA",
                             "7.AAAA\nAAAA",
                             "7.=========",
                             "7.AAAAAAAA==",
                             "1000000.AAAA",
                             "1.\xff\xfe"})
        add (std::string ("state string \"") + text + "\"", restoreInput (0, 0, std::string (text)), Expect::refused);

    // A NUL inside the text ends it: what follows is not part of the string.
    add ("state string cut by a NUL",
         restoreInput (0, 0, Bytes{'7', '.', 'A', 'A', 0, 'A', 'A', 'A', 'A', 'A', 'A'}),
         Expect::refused);
    // An empty block with a matching count is well formed, so this row and the next two leave open
    // whether it is taken.
    add ("state string of 0 bytes", restoreInput (0, 0, std::string ("0.")));
    add ("state string without its NUL", restoreInput (0, 0, valid));
    add ("state string of a junk block", restoreInput (0, 0, valid + std::string (1, '\0')));

    for (const auto size : {1u, 100u, 3000u})
        add ("state string of " + std::to_string (size) + " random bytes",
             [&]
             {
                 Bytes junk (size);

                 // A fixed formula, so the bytes are the same in every run and a failure can be
                 // repeated: the index times a large odd constant, of which bits 13 to 20 are
                 // kept. Index 0 gives 0 and index 1 gives 187.
                 for (size_t i = 0; i < junk.size(); ++i)
                     junk[i] = (unsigned char)((i * 2654435761u) >> 13);

                 return restoreInput (0, 0, encodeStateString (junk));
             }());

    // The Program key, at and beyond its ends, and with the wrong size or type; one that is
    // not read falls through to the StateString, which this state does not hold.
    for (const int32_t program : {0, 1, -1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()})
        add ("program " + text (program), restoreInput (1, 1, bytesOf (program)), Expect::unchanged);

    // The first two have the right type and the wrong size; the Float has an Int's 4 bytes, so its
    // type alone is wrong.
    add ("program of 2 bytes", restoreInput (1, 1, Bytes{0, 0}), Expect::refused);
    add ("program of 8 bytes", restoreInput (1, 1, bytesOf (int64_t{0})), Expect::refused);
    add ("program as a Float", restoreInput (1, 3, bytesOf (0.0f)), Expect::refused);
    add ("program as a String", restoreInput (1, 0, std::string ("0")), Expect::refused);

    // The processor-block table, each block wrapped as a StateString.
    if (auto* folder = opendir (blockCorpus.c_str()))
    {
        // Names are collected and sorted first, because readdir promises no order and the table
        // should be the same on every file system.
        std::vector<std::string> names;

        // The leading dot leaves out the folder itself, its parent and hidden files.
        while (const auto* entry = readdir (folder))
            if (entry->d_name[0] != '.')
                names.emplace_back (entry->d_name);

        closedir (folder);
        std::sort (names.begin(), names.end());

        for (const auto& name : names)
        {
            std::ifstream file (blockCorpus + "/" + name, std::ios::binary);
            // The extra parentheses round the first iterator are needed: without them this line
            // would declare a function. The second, default-made iterator marks the end of the
            // file.
            const Bytes bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
            // encodeStateString gives the block its wrapping, so what is under test is the content
            // of the block and not the text around it.
            add ("processor block " + name, restoreInput (0, 0, encodeStateString (bytes)));
        }
    }

    // MIDI: empty, short, oversized, broken system messages, out of order, out of the block
    // and piled up.
    const auto midiRow = [&] (const std::string& name, const Sequence& sequence)
    { add ("midi " + name, eventsInput (sequence.bytes())); };
    midiRow ("of no bytes", Sequence().midi (0, {}));
    midiRow ("status byte alone", Sequence().midi (0, {0x90}));
    midiRow ("data bytes alone", Sequence().midi (0, {0x40, 0x40, 0x40}));
    // A complete three-byte note-on leads a message of 2000 bytes.
    midiRow ("note with junk after it",
             Sequence().midi (0,
                              []
                              {
                                  Bytes message{0x90, 64, 100};
                                  message.resize (2000, 0x7f);
                                  return message;
                              }()));
    // The first event is 3000 data bytes with no status byte; the second opens a system exclusive
    // and has no closing 0xf7.
    midiRow ("system exclusive unterminated", Sequence().midi (0, Bytes (3000, 0x7f)).midi (1, {0xf0, 1, 2, 3}));
    // In a variable-length number a set top bit says that another byte follows, so these four
    // bytes of 0xff never end the length.
    midiRow ("meta event with a runaway length", Sequence().midi (0, {0xff, 0x7f, 0xff, 0xff, 0xff, 0xff}));
    // By MIDI convention a note-on of velocity 0 is a note-off, so a release comes one frame
    // before its note.
    midiRow ("note of velocity 0, key 127, channel 16", Sequence().midi (0, {0x9f, 127, 0}).midi (1, {0x9f, 127, 127}));
    midiRow ("every status byte",
             []
             {
                 Sequence sequence;

                 // The counter is an int because an unsigned char would wrap from 0xff to 0 and
                 // never end the loop. The 128 messages land on frames 0 to 127, each with two
                 // data bytes, even where the status takes fewer.
                 for (int status = 0x80; status <= 0xff; ++status)
                     sequence.midi (status - 0x80, {(unsigned char)status, 0x7f, 0x7f});

                 return sequence;
             }());
    // The buffer order is on, off, on, while the frames run backwards: the release of key 60 is
    // stamped 190 frames before its start.
    midiRow ("out of order", Sequence().midi (200, {0x90, 60, 100}).midi (10, {0x80, 60, 0}).midi (5, {0x90, 61, 100}));
    // Frame 255 is the block's last, so 256 is the first one outside.
    midiRow ("at the block's end and beyond",
             Sequence().midi (block, {0x90, 60, 100}).midi (block + 1, {0x90, 62, 100}));
    midiRow ("at negative frames", Sequence().midi (-1, {0x90, 60, 100}).midi (-1000000, {0x90, 62, 100}));
    // Arithmetic on the first two can overflow 64 bits, and 2^32 cut to 32 bits would look like
    // frame 0.
    midiRow ("at the ends of time",
             Sequence()
                 .midi (std::numeric_limits<int64_t>::max(), {0x90, 60, 100})
                 .midi (std::numeric_limits<int64_t>::min(), {0x90, 62, 100})
                 .midi (int64_t{1} << 32, {0x90, 64, 100}));
    midiRow ("piled up on one frame",
             []
             {
                 Sequence sequence;

                 // The key has the parity of i, so the 1500 note-ons all fall on the 64 even keys
                 // and the note-offs on odd ones: no note here is ever released.
                 for (int i = 0; i < 3000; ++i)
                     sequence.midi (7, {(unsigned char)(i % 2 == 0 ? 0x90 : 0x80), (unsigned char)(i % 128), 100});

                 return sequence;
             }());
    // Each end of the bend, 16383 and 0, comes on the same frame, followed by the highest
    // controller number and then 123, All Notes Off.
    midiRow ("pitch bend and controllers at their ends",
             Sequence()
                 .midi (0, {0xe0, 0x7f, 0x7f})
                 .midi (0, {0xe0, 0, 0})
                 .midi (0, {0xb0, 127, 127})
                 .midi (0, {0xb0, 123, 0}));

    // The sequence itself: events that run past its end, a header cut short, a unit of beats.
    add ("event running past the sequence",
         eventsInput (Sequence()
                          .midi (0, {0x90, 60, 100})
                          .raw (
                              []
                              {
                                  Bytes header = bytesOf (LV2_Atom_Event{});
                                  LV2_Atom_Event event{};
                                  // The header claims 60000 bytes of MIDI with none behind it,
                                  // after a sound note that a reader steps over first.
                                  event.body = LV2_Atom{60000, urid (LV2_MIDI__MidiEvent)};
                                  std::memcpy (header.data(), &event, sizeof (event));
                                  return header;
                              }())
                          .bytes()));
    add ("object running past the sequence",
         eventsInput (Sequence()
                          .raw (
                              []
                              {
                                  LV2_Atom_Event event{};
                                  // 2^30 bytes are claimed, so stepping on by the size leads far
                                  // outside the buffer.
                                  event.body = LV2_Atom{1u << 30, urid (LV2_ATOM__Object)};
                                  return bytesOf (event);
                              }())
                          .bytes()));
    // Ten bytes, where an event header takes 16: 8 of time, 4 of size and 4 of type.
    add ("event header cut short", eventsInput (Sequence().raw (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 3, 0}).bytes()));
    // Three bytes, where the sequence body's own header of unit and padding takes 8.
    add ("sequence body cut short", eventsInput (Bytes{1, 2, 3}));
    add ("sequence in beats",
         eventsInput (
             []
             {
                 auto bytes = Sequence().midi (0, {0x90, 60, 100}).bytes();
                 const auto beats = urid (LV2_ATOM__beatTime);
                 // The unit is the first field of the body, so overwriting 4 bytes is enough. The
                 // note's time of 0 has the same bits as a frame count and as a Double of beats.
                 std::memcpy (bytes.data(), &beats, sizeof (beats));
                 return bytes;
             }()));

    // patch:Set of every parameter to NaN, the infinities and far beyond its ends, as Float and
    // as Double; a NaN changes nothing.
    for (const auto* id : parameterIds)
    {
        const auto property = urid (parameterUri (id).c_str());
        const auto name = std::string ("set ") + id;
        const auto floatNaN = std::numeric_limits<float>::quiet_NaN();
        const auto doubleNaN = std::numeric_limits<double>::quiet_NaN();
        add (name + " to a Float NaN",
             eventsInput (Sequence().set (0, property, urid (LV2_ATOM__Float), bytesOf (floatNaN)).bytes()),
             Expect::unchanged);
        // Negating a NaN flips its sign bit and leaves it a NaN, so this is another bit pattern
        // under the same rule.
        add (name + " to a Float minus NaN",
             eventsInput (Sequence().set (0, property, urid (LV2_ATOM__Float), bytesOf (-floatNaN)).bytes()),
             Expect::unchanged);
        add (name + " to a Double NaN",
             eventsInput (Sequence().set (0, property, urid (LV2_ATOM__Double), bytesOf (doubleNaN)).bytes()),
             Expect::unchanged);
        add (name + " to a signalling NaN",
             eventsInput (
                 Sequence()
                     .set (0, property, urid (LV2_ATOM__Float), bytesOf (std::numeric_limits<float>::signaling_NaN()))
                     .bytes()),
             Expect::unchanged);

        // No expectation is set, since a value beyond the range may be clamped or dropped; either
        // way the state check still wants it finite and in range.
        for (const double value : {std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   1e30,
                                   -1e30,
                                   1e300,
                                   -1e300})
        {
            add (name + " to the Float " + text (value),
                 eventsInput (Sequence().set (0, property, urid (LV2_ATOM__Float), bytesOf ((float)value)).bytes()));
            add (name + " to the Double " + text (value),
                 eventsInput (Sequence().set (0, property, urid (LV2_ATOM__Double), bytesOf (value)).bytes()));
        }
    }

    // patch:Set with every atom type and value class, on one parameter.
    const auto attack = urid (parameterUri ("attack").c_str());
    // Many rows below write 100, while attack stands at 50 from the known values, so a value that
    // should be ignored but is taken shows as a change.
    const auto setRow = [&] (const std::string& name, LV2_URID type, const Bytes& value, Expect expect = Expect::any)
    { add ("set attack to " + name, eventsInput (Sequence().set (0, attack, type, value).bytes()), expect); };

    for (const int32_t value : {0, 1, -1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()})
    {
        setRow ("the Int " + text (value), urid (LV2_ATOM__Int), bytesOf (value));
        setRow ("the Bool " + text (value), urid (LV2_ATOM__Bool), bytesOf (value));
    }

    for (const int64_t value : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), int64_t{100}})
        setRow ("the Long " + text (value), urid (LV2_ATOM__Long), bytesOf (value));

    setRow ("the smallest denormal Float", urid (LV2_ATOM__Float), bytesOf (std::numeric_limits<float>::denorm_min()));
    setRow ("a Float of 2 bytes", urid (LV2_ATOM__Float), Bytes{0, 0}, Expect::unchanged);
    // 100.0 is a double and gives 8 bytes under the Float type; the next row is the reverse, 4
    // bytes under the Double type.
    setRow ("a Float of 8 bytes", urid (LV2_ATOM__Float), bytesOf (100.0), Expect::unchanged);
    setRow ("a Double of 4 bytes", urid (LV2_ATOM__Double), bytesOf (100.0f), Expect::unchanged);
    setRow ("a String", urid (LV2_ATOM__String), Bytes{'1', '0', '0', 0}, Expect::unchanged);
    setRow ("a URID", urid (LV2_ATOM__URID), bytesOf (attack), Expect::unchanged);
    setRow ("a URID of no bytes", urid (LV2_ATOM__URID), Bytes{}, Expect::unchanged);
    // A whole Float atom sits inside the Tuple, so 100 is there to be found by a reader that looks
    // past the outer type.
    setRow ("a Tuple",
            urid (LV2_ATOM__Tuple),
            bytesOf (LV2_Atom_Float{{4, urid (LV2_ATOM__Float)}, 100.0f}),
            Expect::unchanged);
    setRow ("a Vector", urid (LV2_ATOM__Vector), Bytes (16, 0), Expect::unchanged);
    setRow ("a Chunk", urid (LV2_ATOM__Chunk), Bytes (3, 0xff), Expect::unchanged);
    setRow ("an unmapped type", 0, bytesOf (100.0f), Expect::unchanged);
    setRow ("a type never mapped", 100000, bytesOf (100.0f), Expect::unchanged);

    // Each object built through here must change nothing, so a complete and valid set does not
    // belong in it.
    const auto setObject = [&] (const std::string& name,
                                const std::vector<std::tuple<LV2_URID, LV2_URID, Bytes>>& properties,
                                LV2_URID otype = urid (LV2_PATCH__Set))
    {
        add ("patch " + name,
             eventsInput (Sequence().object (0, urid (LV2_ATOM__Object), otype, properties).bytes()),
             Expect::unchanged);
    };
    const auto propertyKey = urid (LV2_PATCH__property);
    const auto valueKey = urid (LV2_PATCH__value);
    const auto subjectKey = urid (LV2_PATCH__subject);
    const auto asUrid = urid (LV2_ATOM__URID);
    const auto asFloat = urid (LV2_ATOM__Float);
    setObject ("set without a property", {{valueKey, asFloat, bytesOf (100.0f)}});
    setObject ("set without a value", {{propertyKey, asUrid, bytesOf (attack)}});
    setObject (
        "set of an unknown property",
        {{propertyKey, asUrid, bytesOf (urid ("urn:tromvale:test:unknown"))}, {valueKey, asFloat, bytesOf (100.0f)}});
    setObject ("set of property 0",
               {{propertyKey, asUrid, bytesOf (LV2_URID{0})}, {valueKey, asFloat, bytesOf (100.0f)}});
    // The bits are those of the right URID and only the type differs, so a reader that skips the
    // type check would set attack.
    setObject ("set of a property that is an Int",
               {{propertyKey, urid (LV2_ATOM__Int), bytesOf ((int32_t)attack)}, {valueKey, asFloat, bytesOf (100.0f)}});
    // The empty URID is the object's last property, so reading 4 bytes of it would run past the
    // object's end. The empty subject below is placed last for the same reason.
    setObject ("set of a property URID of no bytes",
               {{valueKey, asFloat, bytesOf (100.0f)}, {propertyKey, asUrid, Bytes{}}});
    // Property and value are complete and would set attack to 100; the foreign subject is the one
    // ground for ignoring them.
    setObject ("set for another subject",
               {{subjectKey, asUrid, bytesOf (urid ("urn:tromvale:test:unknown"))},
                {propertyKey, asUrid, bytesOf (attack)},
                {valueKey, asFloat, bytesOf (100.0f)}});
    setObject ("set for a subject URID of no bytes",
               {{propertyKey, asUrid, bytesOf (attack)},
                {valueKey, asFloat, bytesOf (100.0f)},
                {subjectKey, asUrid, Bytes{}}});
    setObject ("get of a parameter", {{propertyKey, asUrid, bytesOf (attack)}}, urid (LV2_PATCH__Get));
    setObject ("get of everything", {}, urid (LV2_PATCH__Get));
    // Blank is the older, deprecated object type. The set is otherwise complete, so whether it is
    // taken is left open.
    add ("patch set as a Blank",
         eventsInput (Sequence()
                          .object (0,
                                   urid (LV2_ATOM__Blank),
                                   urid (LV2_PATCH__Set),
                                   {{propertyKey, asUrid, bytesOf (attack)}, {valueKey, asFloat, bytesOf (100.0f)}})
                          .bytes()));
    add ("patch set whose value runs past the object",
         eventsInput (Sequence()
                          .event (0,
                                  urid (LV2_ATOM__Object),
                                  [&]
                                  {
                                      // Written by hand so that the sizes can disagree. The first
                                      // property takes 16 bytes of header, 4 of URID and 4 of
                                      // padding to reach the next multiple of 8; the second claims
                                      // 4000 bytes and ends at its header.
                                      return join (
                                          {bytesOf (LV2_Atom_Object_Body{0, urid (LV2_PATCH__Set)}),
                                           bytesOf (LV2_Atom_Property_Body{propertyKey, 0, LV2_Atom{4, asUrid}}),
                                           bytesOf (attack),
                                           Bytes (4, 0),
                                           bytesOf (LV2_Atom_Property_Body{valueKey, 0, LV2_Atom{4000, asFloat}})});
                                  }())
                          .bytes()),
         Expect::unchanged);
    add ("patch set ending in a URID of no bytes",
         eventsInput (Sequence()
                          .event (0,
                                  urid (LV2_ATOM__Object),
                                  [&]
                                  {
                                      // The object ends exactly where the URID's value should
                                      // begin, 24 bytes in, so a read of the value starts outside
                                      // it.
                                      return join (
                                          {bytesOf (LV2_Atom_Object_Body{0, urid (LV2_PATCH__Set)}),
                                           bytesOf (LV2_Atom_Property_Body{propertyKey, 0, LV2_Atom{0, asUrid}})});
                                  }())
                          .bytes()),
         Expect::unchanged);
    // Three bytes, less than the 8 of id and type that an object body starts with.
    add ("patch set of an object cut short",
         eventsInput (Sequence().event (0, urid (LV2_ATOM__Object), Bytes{1, 2, 3}).bytes()),
         Expect::unchanged);
    add ("patch set of an object whose property header is cut short",
         eventsInput (Sequence()
                          .event (0,
                                  urid (LV2_ATOM__Object),
                                  [&] {
                                      // The object's own header is whole, and then come 6 of the
                                      // 16 bytes a property header needs.
                                      return join ({bytesOf (LV2_Atom_Object_Body{0, urid (LV2_PATCH__Set)}),
                                                    Bytes{1, 2, 3, 4, 5, 6}});
                                  }())
                          .bytes()),
         Expect::unchanged);
    add ("patch sets piled up",
         eventsInput (
             [&]
             {
                 Sequence sequence;

                 // The frame wraps after 255, so the times jump back to 0 at i = 256 and 512.
                 // Values run from -50 to 249, and more than one can fall on the same frame.
                 for (int i = 0; i < 600; ++i)
                     sequence.set (i % block, attack, asFloat, bytesOf ((float)(i * 7 % 300) - 50.0f));

                 return sequence.bytes();
             }()));

    // time:Position with every field at NaN, the infinities, far beyond its ends, or of the
    // wrong type.
    const std::vector<const char*> timeFields{LV2_TIME__frame,
                                              LV2_TIME__speed,
                                              LV2_TIME__bar,
                                              LV2_TIME__beat,
                                              LV2_TIME__beatUnit,
                                              LV2_TIME__beatsPerBar,
                                              LV2_TIME__beatsPerMinute};
    // Every field gets the same type and value, so a row shows all of them bad at once, not which
    // one matters.
    const auto position =
        [&] (const std::string& name, LV2_URID type, const Bytes& value, LV2_URID objectType = urid (LV2_ATOM__Object))
    {
        std::vector<std::tuple<LV2_URID, LV2_URID, Bytes>> properties;

        for (const auto* field : timeFields)
            properties.emplace_back (urid (field), type, value);

        add ("position with every field " + name,
             eventsInput (Sequence().object (0, objectType, urid (LV2_TIME__Position), properties).bytes()));
    };

    // 3e9 is too large for a 32-bit signed integer but fits in 64 bits, and 0 puts a zero in the
    // tempo and the beat unit, where a division would meet it.
    for (const double value : {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               1e30,
                               -1e30,
                               3e9,
                               0.0,
                               -1.0})
    {
        position ("the Double " + text (value), urid (LV2_ATOM__Double), bytesOf (value));
        position ("the Float " + text (value), asFloat, bytesOf ((float)value));
    }

    for (const int64_t value : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), int64_t{0}})
        position ("the Long " + text (value), urid (LV2_ATOM__Long), bytesOf (value));

    position ("the Int -1", urid (LV2_ATOM__Int), bytesOf (int32_t{-1}));
    position ("a String", urid (LV2_ATOM__String), Bytes{'1', 0});
    position ("of no bytes", asFloat, Bytes{});
    // Both the object and its fields are of type Blank, with the bits of a NaN as each field's
    // content.
    position ("a NaN, as a Blank",
              urid (LV2_ATOM__Blank),
              bytesOf (std::numeric_limits<double>::quiet_NaN()),
              urid (LV2_ATOM__Blank));
    add ("position with no fields",
         eventsInput (Sequence().object (0, urid (LV2_ATOM__Object), urid (LV2_TIME__Position), {}).bytes()));
    add ("positions piled up, notes between",
         eventsInput (
             [&]
             {
                 Sequence sequence;

                 // Frames 0 to 199 each hold a position and a note message. The tempo climbs from
                 // -500 to 1490 and is 0 at i = 50, while the speed goes round -1, 0 and 1.
                 for (int i = 0; i < 200; ++i)
                     sequence
                         .object (i,
                                  urid (LV2_ATOM__Object),
                                  urid (LV2_TIME__Position),
                                  {{urid (LV2_TIME__beatsPerMinute), asFloat, bytesOf ((float)(i * 10 - 500))},
                                   {urid (LV2_TIME__speed), asFloat, bytesOf ((float)(i % 3) - 1.0f)}})
                         .midi (i, {(unsigned char)(i % 2 == 0 ? 0x90 : 0x80), (unsigned char)(40 + i % 40), 90});

                 return sequence.bytes();
             }()));

    // The control ports at NaN and beyond their ends, with a note.
    const auto note = Sequence().midi (0, {0x90, 60, 100}).bytes();

    for (const float value : {std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              -1.0f,
                              0.5f,
                              2.0f,
                              1e30f,
                              std::numeric_limits<float>::denorm_min()})
    {
        // One port is tested at a time, with the other at its ordinary value: freeWheeling at 0
        // here, enabled at 1 in the next row.
        add ("enabled at " + text ((double)value), eventsInput (note, value, 0.0f), Expect::unchanged);
        add ("freeWheeling at " + text ((double)value), eventsInput (note, 1.0f, value), Expect::unchanged);
    }

    // 'N' is neither tag, so nothing is applied: the row shows that the runner's own steps change
    // no value and find no fault.
    add ("nothing at all", Bytes{'N'}, Expect::unchanged);
    return rows;
}
} // namespace tromvale::lv2

#pragma once

// Hostile LV2 input for the table test and the fuzzer, in one form: a state restore or a block
// of events with the two control ports, as bytes.
//
//   byte 0  'S': a restore. Byte 1 names the key (0 the StateString, 1 the Program, any other a
//                key the plug-in does not know), byte 2 the type (0 atom:String, 1 atom:Int,
//                2 atom:Chunk, 3 atom:Float, 4 atom:Path, any other none), the rest is the value.
//           'E': a block of events. Bytes 1-4 are the enabled port's float, 5-8 freeWheeling's,
//                the rest the input sequence's body (unit, padding, then events), URIDs in the
//                host's fixed order (Lv2TestHost.h).
//           any other: nothing is handed over.
//
// Every input runs in a fresh instance that has taken a known set of values, and then plays a
// note; see runHostileInput.

#include "Lv2TestHost.h"

#include <string>
#include <vector>

namespace tromvale::lv2
{
enum class Expect
{
    any,       // whatever the plug-in does with it, the checks hold
    refused,   // a restore that reports failure and changes no value
    unchanged, // changes no value
};

struct HostileInput
{
    std::string name;
    Bytes input;
    Expect expect = Expect::any;
};

// Restores of every wrong type, size, count and base64 garbage, the Program key at and beyond
// its ends, the processor-block table (every file in blockCorpus) as StateStrings, malformed,
// oversized, misplaced and piled-up MIDI, patch:Set and patch:Get with every atom type and
// value class, time:Position garbage, sequences and objects that run past their ends, and the
// control ports at NaN and beyond their ends.
std::vector<HostileInput> hostileInputs (const std::string& blockCorpus);

Bytes restoreInput (uint8_t key, uint8_t type, const Bytes& value);
Bytes restoreInput (uint8_t key, uint8_t type, const std::string& value);
Bytes eventsInput (const Bytes& sequenceBody, float enabled = 1.0f, float freeWheeling = 0.0f);

struct Outcome
{
    std::string fault; // empty when every check held
    LV2_State_Status restore = LV2_STATE_SUCCESS;
    bool changed = false; // some saved value differs from the known set's
};

// Runs the input in a fresh instance (48 kHz, blocks of 256) that has taken the known values,
// then a note and two more blocks, and checks that every output sample is finite and within
// -1..1 with nothing written past a block, that the state saved afterwards names every
// parameter finite and in range, and that it restores into another fresh instance and saves
// again the same.
Outcome runHostileInput (const Bundle& bundle, const Bytes& input);
} // namespace tromvale::lv2

#pragma once

// Component streams (what IComponent::getState writes and setState reads) for the host-level
// tests and the component-stream fuzzer's seeds: the streams the module writes, byte for byte,
// and a table of damaged and hand-made ones. Standard C++ only, so that every host-side
// program can use it.

#include <cstdint>
#include <string>
#include <vector>

namespace tromvale::streams
{
using Bytes = std::vector<unsigned char>;

// What a fresh instance writes: the block of the default values, then the framework's trailer
// with bypass off. The trailer guard changes nothing of what the module writes: these are the
// framework's own bytes.
Bytes freshStream();

// What an instance writes with brilliance 0.25, level -18 dB, the ensemble on and bypass on,
// kept as fixed bytes, as a stored project holds them.
Bytes savedStream();

// What an instance writes after a restore: the saved stream's block if it came back (otherwise
// the fresh one), then the trailer with the given bypass.
Bytes expectedState (bool savedBlockRestored, bool bypass);

struct HostileStream
{
    std::string name;
    Bytes stream;
    bool savedBlockRestored; // the saved stream's block is intact at the start of the stream
    bool bypass;             // where the trailer is readable, its value; otherwise off (a fresh instance's)
};

// Trailer length fields that do not fit a stream of `size` bytes whose trailer holds the 29-byte
// private tree: 0 and 1, around the real 29, around the trailer, the block and the stream, and
// far beyond, where a subtraction wraps around or a cut to 32 bits leaves 29.
std::vector<std::uint64_t> hostileTrailerLengths (std::uint64_t size);

// The saved stream restored as it is, and changed in every way the table lists: trailer
// lengths from 0 to 2^64 - 1, private trees nested 10^5 and 10^6 deep, huge counts, the
// trailer cut at every byte, the identifier alone or with too little in front, junk in front of
// a readable trailer and random changes to a few of its bytes.
std::vector<HostileStream> hostileStreams();
} // namespace tromvale::streams

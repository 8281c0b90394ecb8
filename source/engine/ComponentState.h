#pragma once

#include <cstddef>
#include <optional>

namespace tromvale
{
// The stream a host keeps for the component (IComponent::getState) is the processor's block
// followed by the framework's private trailer:
//
//   8 zero bytes
//   the private tree: the binary ValueTree "JUCEPrivateData" with the one bool property
//     "Bypass" and no children (29 bytes), or nothing at all (a length of 0)
//   the tree's length, 64 bits little-endian
//   the 15 characters "JUCEPrivateData"
//
// The framework's own reader trusts every length and count in that trailer; the VST3 wrapper
// is built to call this one instead (cmake/Vst3WrapperGuard.cmake).
struct ComponentStateParts
{
    // How many bytes from the start of the stream belong to the processor.
    std::size_t blockSize = 0;

    // The bypass switch the trailer holds; empty when it holds none (or none could be read).
    std::optional<bool> bypass;
};

// Splits a component stream. A trailer in exactly the form above gives the bytes in front of it
// to the processor and its bypass value; any other stream (no trailer, a truncated one, another
// length, tree or count) goes to the processor whole, with no bypass value, for the processor's
// own reader to take or refuse. Reads only the size bytes at data, and nothing twice.
ComponentStateParts splitComponentState (const void* data, std::size_t size) noexcept;
} // namespace tromvale

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tromvale
{
// The framework's text form of a block of bytes (MemoryBlock::toBase64Encoding): the byte count
// in decimal, a '.', then the bytes in its own base64 alphabet ('.', '+', 'A'-'Z', 'a'-'z',
// '0'-'9'), six bits a character. Its decoder allocates whatever the count says before it reads a
// character, so a count out of range ends the program; text is to be decoded only when it has
// exactly this form.
//
// The byte count of text in exactly the form the encoder writes: a count of at most INT_MAX with
// no sign and no leading zero, then exactly as many characters of the alphabet as that many bytes
// take. Empty for any other text.
std::optional<std::uint32_t> base64BlockSize (const char* text, std::size_t length);
} // namespace tromvale

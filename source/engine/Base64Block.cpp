#include "Base64Block.h"

#include <algorithm>
#include <limits>

namespace tromvale
{
std::optional<std::uint32_t> base64BlockSize (const char* text, std::size_t length)
{
    const auto* end = text + length;
    const auto* dot = std::find (text, end, '.');
    const auto numDigits = static_cast<std::size_t> (dot - text);

    if (dot == end || numDigits == 0 || numDigits > 10 || (numDigits > 1 && text[0] == '0'))
        return {};

    std::uint64_t numBytes = 0;

    for (const auto* digit = text; digit != dot; ++digit)
    {
        if (*digit < '0' || *digit > '9')
            return {};

        numBytes = numBytes * 10 + static_cast<std::uint64_t> (*digit - '0');
    }

    const auto* encoded = dot + 1;
    const auto numChars = static_cast<std::uint64_t> (end - encoded);

    if (numBytes > static_cast<std::uint64_t> (std::numeric_limits<int>::max()) || numChars != (numBytes * 8 + 5) / 6)
        return {};

    const auto inAlphabet = [] (char c)
    { return c == '.' || c == '+' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };

    if (!std::all_of (encoded, end, inAlphabet))
        return {};

    return static_cast<std::uint32_t> (numBytes);
}
} // namespace tromvale

#pragma once

#include <array>

namespace tromvale::ids
{
// The parameter IDs, in the order of the host's parameter list. They are also the "id"
// attributes of the saved state, so they never change.
inline constexpr const char* brightness = "brightness";
inline constexpr const char* attack = "attack";
inline constexpr const char* release = "release";
inline constexpr const char* level = "level";
inline constexpr const char* ensemble = "ensemble";

inline constexpr std::array<const char*, 5> all{brightness, attack, release, level, ensemble};
} // namespace tromvale::ids

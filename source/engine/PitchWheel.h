#pragma once

namespace tromvale::pitch_wheel
{
// A MIDI pitch wheel's 14-bit position runs from 0 to 16383 and rests at its centre, as far from
// either end as a position can be.
inline constexpr int centre = 8192;
} // namespace tromvale::pitch_wheel

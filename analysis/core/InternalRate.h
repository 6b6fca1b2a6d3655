#pragma once

namespace lyr
{
/** The rate of every analyser, in hertz: the engine resamples all input to it. Half of 44.1 kHz
    keeps everything up to 11 kHz, more than key, chords, pitch and tempo need. */
inline constexpr double kInternalRate = 22050.0;
} // namespace lyr

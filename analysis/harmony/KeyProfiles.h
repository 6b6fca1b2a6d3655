#pragma once
// Fixed key profiles and learned key weights. Every table is indexed by the interval in
// semitones above the key's tonic; the 24-value tables hold the major profile first, then the minor.
#include <array>

namespace lyr
{
/** Krumhansl–Kessler probe-tone profiles (1982), major then minor. */
extern const std::array<float, 24> kKrumhansl;

/** Temperley's profiles from the Kostka–Payne corpus (Music and Probability, 2007), major then minor. */
extern const std::array<float, 24> kTemperley;

/** Albrecht–Shanahan profiles (2013), major then minor. */
extern const std::array<float, 24> kAlbrecht;

/** Scale-degree masks: 1 on the degrees of the major and the natural minor scale, 0 elsewhere. */
extern const std::array<float, 24> kBinary;

/** Learned weights on the standardised log chroma, per interval above the tonic. */
extern const std::array<float, 12> kLearnedMaj;
extern const std::array<float, 12> kLearnedMin;

/** Learned weights on the standardised log bass chroma, per interval above the tonic. */
extern const std::array<float, 12> kLearnedBassMaj;
extern const std::array<float, 12> kLearnedBassMin;
} // namespace lyr

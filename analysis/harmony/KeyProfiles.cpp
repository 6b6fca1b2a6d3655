#include "analysis/harmony/KeyProfiles.h"

namespace lyr
{
// Krumhansl and Kessler 1982, as published.
const std::array<float, 24> kKrumhansl = {
    6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f,
    6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f,
};

// Temperley 2007, Kostka–Payne corpus, as published.
const std::array<float, 24> kTemperley = {
    0.748f, 0.060f, 0.488f, 0.082f, 0.670f, 0.460f, 0.096f, 0.715f, 0.104f, 0.366f, 0.057f, 0.400f,
    0.712f, 0.084f, 0.474f, 0.618f, 0.049f, 0.460f, 0.105f, 0.747f, 0.404f, 0.067f, 0.133f, 0.330f,
};

// Albrecht and Shanahan 2013, as published.
const std::array<float, 24> kAlbrecht = {
    0.238f, 0.006f, 0.111f, 0.006f, 0.137f, 0.094f, 0.016f, 0.214f, 0.009f, 0.080f, 0.008f, 0.081f,
    0.220f, 0.006f, 0.104f, 0.123f, 0.019f, 0.103f, 0.012f, 0.214f, 0.062f, 0.022f, 0.061f, 0.052f,
};

// Major scale, then natural minor.
const std::array<float, 24> kBinary = {
    1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0,
};

// Our own fit of the chroma and bass weights on labelled songs.
const std::array<float, 12> kLearnedMaj = {
    0.11425f, -0.05178f, 0.01325f,  -0.06174f, 0.07627f,  -0.03506f,
    -0.0382f, 0.06942f,  -0.03272f, -0.02342f, -0.04738f, 0.01711f,
};
const std::array<float, 12> kLearnedMin = {
    0.12526f,  -0.06527f, 0.02177f,  0.0296f,   -0.04799f, -0.01302f,
    -0.04148f, 0.0966f,   -0.02554f, -0.06953f, -0.00014f, -0.01026f,
};
const std::array<float, 12> kLearnedBassMaj = {
    0.03255f,  0.0056f,  -0.03734f, 0.00316f,  -0.00561f, 0.01422f,
    -0.01488f, 0.01648f, -0.00111f, -0.00459f, 0.01826f,  -0.02675f,
};
const std::array<float, 12> kLearnedBassMin = {
    0.02217f,  -0.0054f, -0.02103f, -0.00197f, 0.00684f,  0.00585f,
    -0.00342f, 0.00224f, 0.01367f,  -0.01331f, -0.01491f, 0.00926f,
};
} // namespace lyr

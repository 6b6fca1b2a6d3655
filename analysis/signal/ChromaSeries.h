#pragma once
#include <vector>

namespace lyr
{
/** Settings of the chroma analyser; held inside the engine configuration. */
struct ChromaConfig
{
    int hop = 1024;          // samples at the internal rate between frames (live 2048, files 1024); 1..16384
    int hpssTime = 13;       // time median over 2·(hpssTime/2)+1 frames; hpssTime/2 is the look-ahead
    int hpssFreq = 37;       // frequency median over 2·(hpssFreq/2)+1 bins
    float hpssFloor = 0.15f; // lowest gain of the separation mask
    float salience = 0.0f;   // blend of the harmonic-sum salience into chroma; 0 = off
    bool hpss = true;        // harmonic/percussive separation on
};

/** Per-frame chroma with bass chroma and frame weights. Frame i is centred on sample i·hop. */
struct ChromaSeries
{
    int frames = 0;             // F
    double frameSec = 0.0;      // hop / kInternalRate
    std::vector<float> chroma;  // F × 12, each frame sums to 1 unless its raw sum was <= 1e-12
    std::vector<float> bass;    // F × 12 from the bins up to C4, same layout
    std::vector<float> weight;  // F weights in [0, 1]; 0 at or below the loudness gate
    double voicedSeconds = 0.0; // frameSec per frame above the gate, the last frames' only up to the audio's end
};
} // namespace lyr

#pragma once

namespace lyr
{
/** Weights of the key decision. The defaults are fixed constants of the method; the blend weights
    (wChroma, wBass, wChord, wEnd) serve the profile families 0..4, the learned family has its own. */
struct KeyWeights
{
    int profile = 5;       // ProfileMode 0..5 (5 = learned)
    float wChroma = 0.62f; // profile correlation
    float wBass = 0.14f;   // bass correlation
    float wChord = 0.24f;  // chord evidence
    float chordEdge = 0.0f;
    float wEnd = 0.0f;
    float relAdj = 0.05f;  // relative-pair nudge
    bool tiebreak = false; // one-note tie-break stage
};

/** Settings of the key-change analysis. */
struct KeyChangeConfig
{
    double windowSec = 14.0;
    double stepSec = 3.0;
    double scoreScale = 30.0;
    double penalty = 14.0;
    double relativePenalty = 6.0;
    double globalBonus = 0.04;
    double minSegSec = 10.0;
    double keepMargin = 0.04;
    int profile = 5; // replaced by the weights' profile before every key-change analysis
};
} // namespace lyr

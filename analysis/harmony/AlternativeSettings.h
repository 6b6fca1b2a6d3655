#pragma once
// Other key settings a pitch-correction plug-in could take: runners-up of the song's key, and the
// scales that fit the vocal line.
#include "analysis/core/AnalysisResult.h"
#include "analysis/core/AnalysisTypes.h"
#include "analysis/core/Records.h"
#include "analysis/pitch/PitchAnalyzer.h"

#include <array>
#include <vector>

namespace lyr
{
/** The reports' text of a relation, such as "Relative minor" or "Dominant key (a fifth up)";
    empty for a code outside 0..8. [any thread] */
const char* relationText (KeyRelation relation) noexcept;

/** Song and vocal alternatives. Stateless: every function is static, pure and thread-safe. */
class AlternativeSettings
{
public:
    /** Relation of key B to the song key A: Primary (same key), RelativeMinor/RelativeMajor,
        ParallelMinor/ParallelMajor, Dominant (same mode, B a fifth up), Subdominant (a fifth down),
        CloselyRelated (A major with B minor on its 2nd or 3rd degree; A minor with B major on its 6th
        or 7th), else Other. Tonics are taken modulo 12. */
    static KeyRelation relation (int tonicA, bool minorA, int tonicB, bool minorB) noexcept;

    /** Strength class of an alternative whose candidate score is `score` against the decided key's
        `leaderScore`. probabilities: the scores are the key network's softmax probabilities
        (`keynetMixed`): Strong from a ratio score / leaderScore of 0.6, Plausible from 0.25.
        Otherwise they are combined scores: Strong up to a gap leaderScore − score of 0.06, Plausible
        up to 0.16. Possible otherwise (and for non-finite scores). Both lists use this; the vocal list
        always by the gap. */
    static Support supportOf (float leaderScore, float score, bool probabilities) noexcept;

    /** At most 4 runners-up of the key decision, in candidate order, that are musically close to the
        decided key (the first candidate) or nearly as likely. Empty with fewer than 2 candidates, no
        key (`tonic` −1) or a non-finite leading score; candidates whose tonic is not 0..11, whose
        score is not finite or that repeat the decided key are passed over. Reads `candidates`,
        `tonic`, `features.keynetMixed`, `tuningValid` and `tuningOffsetCents`. */
    static std::vector<AlternativeSetting> buildSongAlternatives (const AnalysisResult& result);

    /** Pitch-class weights of the vocal line (largest 1) from the fundamental-frequency candidates of
        the pitch frames: frames at least as loud as 5 % of the 90th-percentile frame RMS (never below
        3e-5) with a candidate count as voiced; their candidates within 40 % of the frame's strongest
        harmonic sum and within 80..1500 Hz add their harmonic sum to the nearest pitch class, tuned
        to A = 440 × 2^(tuningCents / 1200) Hz (a non-finite tuning counts as 0).
        Returns false, with out all 0, for fewer than 8 voiced frames or no candidate in range.
        Cost: one sort of the frame levels and one pass over the candidates. */
    static bool vocalPitchClasses (const std::vector<PeakFrame>& frames, double tuningCents,
                                   std::array<float, 12>& out);

    /** Share 0..1 of the weight p that the scale on tonic (taken modulo 12) holds: the major scale,
        or the natural minor scale with its raised sixth and seventh counting half. 0 when the weights
        sum to 0 or less. */
    static float scaleFit (const std::array<float, 12>& p, int tonic, bool minor) noexcept;

    /** At most 4 major or natural-minor scales that fit the vocal pitch classes p, best first: those
        with a fit of at least 0.85 and within 0.04 of the best, ranked by fit, the weight of the
        scale's tonic and fifth in p, and the key's candidate score (equal ranks: lower key index first).
        The song key itself may be among them, as Primary. Support as supportOf for combined scores
        (by the gap to the first candidate's score), also when they are network probabilities.
        Empty without a key (`tonic` −1), without candidates, or with a non-finite weight. */
    static std::vector<AlternativeSetting> buildVocalAlternatives (const std::array<float, 12>& p,
                                                                   const AnalysisResult& result);
};
} // namespace lyr

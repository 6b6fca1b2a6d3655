#pragma once
// Small enumerations shared across the library. Their integer values are part of the saved
// state and the reports, so they never change.

namespace lyr
{
/** What the analysis listens for; selects band weights and the alternative logic. */
enum class AnalysisMode : int
{
    Automatic = 0,
    FullMix = 1,
    Vocal = 2,
    Instrument = 3,
    Bass = 4
};

/** Strength class of an alternative key. */
enum class Support : int
{
    Strong = 0,
    Plausible = 1,
    Possible = 2
};

/** Relation of a key to the song key. */
enum class KeyRelation : int
{
    Primary = 0,
    RelativeMinor = 1,
    RelativeMajor = 2,
    ParallelMinor = 3,
    ParallelMajor = 4,
    Dominant = 5,
    Subdominant = 6,
    CloselyRelated = 7,
    Other = 8
};
} // namespace lyr

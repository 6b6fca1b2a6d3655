#pragma once
// The second decision's choices, on plain records: which key of the key-change pass earns it, and
// what of the song it hears.
#include "analysis/core/Records.h"
#include "analysis/signal/ChromaSeries.h"

#include <vector>

namespace lyr
{
/** The key index that a key-change pass with no key imposed spends longest in (the lower index on
    equal lengths), when it earns a decision of its own: the pass has at least 2 sections, the key
    holds at least 40 % of duration, is neither the decided key nor its relative, and is strictly
    longer than the decided key. −1 otherwise, and for a decided key outside 0..23. Sections whose
    tonic is not 0..11 count for no key. */
int keyToRedecide (const std::vector<KeySegment>& sections, int decidedKey, double duration);

/** A copy of the series in which the frames outside the key's sections weigh nothing. */
ChromaSeries onlyInKey (const ChromaSeries& series, const std::vector<KeySegment>& sections, int key);

/** The chords whose midpoint lies in one of the key's sections, in order. */
std::vector<ChordEvent> chordsInKey (const std::vector<ChordEvent>& chords, const std::vector<KeySegment>& sections,
                                     int key);
} // namespace lyr

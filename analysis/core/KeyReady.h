#pragma once
// When a decided key may be shown: one home for the threshold, read by the key decision and by the
// report that explains a key still held back.

namespace lyr
{
/** Note-set confidence at or above which the key decision marks a key ready to show. */
inline constexpr float kKeyReadyAt = 0.85f;

/** The same when key-network probabilities were mixed into the evidence, whose confidence model
    is a different one. */
inline constexpr float kKeyReadyMixedAt = 0.8f;

/** The threshold that applies to a result: kKeyReadyMixedAt when the network was mixed in, else
    kKeyReadyAt. [any thread] */
constexpr float keyReadyThreshold (bool keynetMixed) noexcept
{
    return keynetMixed ? kKeyReadyMixedAt : kKeyReadyAt;
}
} // namespace lyr

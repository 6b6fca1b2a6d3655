#pragma once
// The test program run as a child process: JUCE starts, a preference is set but left to the save
// timer, JUCE shuts down. The parent test then checks the file on disk.

namespace uitest
{
inline constexpr const char* kShutdownChildFlag = "--preference-pending-at-shutdown";

/** Runs the child with the preferences in configFolder. Exit code 0 when the file object was gone
    after JUCE's shutdown; the parent checks that it was saved. */
int runShutdownChild (const char* configFolder);
} // namespace uitest

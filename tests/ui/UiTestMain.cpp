// The window's tests: JUCE runs (no display needed), and the preferences live in a temporary folder
// for the whole run, so no test ever reads or writes the user's own. The folder is named after the
// process: ctest runs many of these programs at once.
#include "look/PreferencesShutdown.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], uitest::kShutdownChildFlag) == 0)
        return uitest::runShutdownChild (argv[2]);

    ::testing::InitGoogleTest (&argc, argv);

    const auto config = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("quendrix-ui-test-" + juce::String (::getpid()), {}, false);
    config.createDirectory();
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    int failed = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        failed = RUN_ALL_TESTS();
    }
    config.deleteRecursively();
    return failed;
}

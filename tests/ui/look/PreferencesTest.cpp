#include "ui/look/Preferences.h"
#include "PreferencesShutdown.h"
#include "ui/look/Theme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
/** A fresh config folder per test, pointed at by XDG_CONFIG_HOME; the process's file object is
    dropped before and after, so each test reads the file as it set it up. The folder's name carries
    the process id: ctest runs these tests side by side, and two of them sharing a folder would
    delete each other's settings. */
class Preferences : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("quendrix-prefs-" + juce::String (::getpid()), {}, false);
        ASSERT_TRUE (folder.createDirectory());
        savedXdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        prefs::Holder::deleteInstance();
        if (!prefs::location().isAChildOf (folder))
            GTEST_SKIP() << "the preferences file here does not follow XDG_CONFIG_HOME";
    }

    void TearDown() override
    {
        prefs::Holder::deleteInstance();
        theme::overrideSystemDarkMode (std::nullopt);
        setenv ("XDG_CONFIG_HOME", savedXdg.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** Writes the settings file byte for byte, as a user's disk might hold it. */
    static void writeFile (const std::string& bytes)
    {
        ASSERT_TRUE (prefs::location().getParentDirectory().createDirectory());
        ASSERT_TRUE (prefs::location().replaceWithData (bytes.data(), bytes.size()));
    }

    static std::string xmlWith (const std::string& values)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + values + "</PROPERTIES>\n";
    }

    /** The file as a second reader sees it now, independent of the process's object. */
    static std::unique_ptr<juce::PropertiesFile> readBack()
    {
        return std::make_unique<juce::PropertiesFile> (prefs::location(), prefs::options());
    }

    juce::File folder;
    juce::String savedXdg;
};

TEST_F (Preferences, LivesUnderTheXdgConfigFolder)
{
    EXPECT_EQ (prefs::location(), folder.getChildFile ("Quendrix/Quendrix.settings"));
    EXPECT_EQ (prefs::file()->getFile(), prefs::location());
}

TEST_F (Preferences, WithoutAnAbsoluteXdgFolderLivesInDotConfig)
{
#if JUCE_LINUX || JUCE_BSD
    const auto expected = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile (".config/Quendrix/Quendrix.settings");
    for (const char* xdg : {"", "relative/folder"})
    {
        setenv ("XDG_CONFIG_HOME", xdg, 1);
        EXPECT_EQ (prefs::location(), expected) << "XDG_CONFIG_HOME=\"" << xdg << "\"";
    }
#else
    GTEST_SKIP() << "XDG folders are a Linux convention";
#endif
}

//==============================================================================
struct AppearanceCase
{
    const char* what;
    const char* fileContent; // nullptr: no file
    int mode;                // appearanceMode()
    int shown;               // displayedAppearance()
    bool lightOnLightSystem, lightOnDarkSystem;
};

const AppearanceCase kAppearanceCases[] = {
    {"no file", nullptr, 0, 0, false, false},
    {"empty file", "", 0, 0, false, false},
    {"text that is no settings file", "this is not a settings file \x01\x02", 0, 0, false, false},
    {"binary header then garbage", "PROP\xff\xff\xff\x7f garbage without end", 0, 0, false, false},
    {"broken XML", "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"appearance\" val=", 0, 0, false, false},
    {"dark", "<VALUE name=\"appearance\" val=\"0\"/>", 0, 0, false, false},
    {"light", "<VALUE name=\"appearance\" val=\"1\"/>", 1, 1, true, true},
    {"follow the system", "<VALUE name=\"appearance\" val=\"2\"/>", 2, 2, true, false},
    {"7 follows the system", "<VALUE name=\"appearance\" val=\"7\"/>", 7, 2, true, false},
    {"-3 is dark", "<VALUE name=\"appearance\" val=\"-3\"/>", -3, 0, false, false},
    {"not a number is dark", "<VALUE name=\"appearance\" val=\"bright\"/>", 0, 0, false, false},
    {"legacy light", "<VALUE name=\"lightMode\" val=\"1\"/>", 1, 1, true, true},
    {"legacy dark", "<VALUE name=\"lightMode\" val=\"0\"/>", 0, 0, false, false},
    {"appearance wins over legacy", "<VALUE name=\"lightMode\" val=\"1\"/><VALUE name=\"appearance\" val=\"0\"/>", 0, 0,
     false, false},
};

TEST_F (Preferences, AppearanceRuleAndDisplayedChoice)
{
    for (const auto& c : kAppearanceCases)
    {
        SCOPED_TRACE (c.what);
        prefs::Holder::deleteInstance();
        prefs::location().deleteFile();
        if (c.fileContent != nullptr)
        {
            const std::string content (c.fileContent);
            writeFile (content.rfind ("<VALUE", 0) == 0 ? xmlWith (content) : content);
        }

        EXPECT_EQ (prefs::appearanceMode(), c.mode);
        EXPECT_EQ (prefs::displayedAppearance(), c.shown);
        theme::overrideSystemDarkMode (false);
        EXPECT_EQ (prefs::resolveAppearance(), c.lightOnLightSystem);
        theme::overrideSystemDarkMode (true);
        EXPECT_EQ (prefs::resolveAppearance(), c.lightOnDarkSystem);
        EXPECT_FALSE (prefs::file()->getBoolValue (prefs::detailsOnLaunchKey, false));
    }
}

TEST_F (Preferences, ChangesAreOnDiskAtOnceAndReadBack)
{
    prefs::store (prefs::appearanceKey, 2);
    prefs::store (prefs::detailsOnLaunchKey, true);

    // No message loop has run: the save timer cannot have written it.
    const auto onDisk = readBack();
    EXPECT_EQ (onDisk->getIntValue (prefs::appearanceKey), 2);
    EXPECT_TRUE (onDisk->getBoolValue (prefs::detailsOnLaunchKey));

    prefs::Holder::deleteInstance();
    EXPECT_EQ (prefs::appearanceMode(), 2);
    EXPECT_TRUE (prefs::file()->getBoolValue (prefs::detailsOnLaunchKey));
}

TEST_F (Preferences, PickingAnAppearanceRetiresTheLegacyKey)
{
    writeFile (xmlWith ("<VALUE name=\"lightMode\" val=\"1\"/>"));
    ASSERT_TRUE (prefs::resolveAppearance());

    prefs::store (prefs::appearanceKey, 0);
    EXPECT_FALSE (prefs::resolveAppearance());
    prefs::Holder::deleteInstance();
    EXPECT_FALSE (prefs::resolveAppearance());
}

TEST_F (Preferences, AGarbageFileIsReplacedByTheFirstChange)
{
    writeFile ("\x89PNG not settings at all");
    prefs::store (prefs::appearanceKey, 1);
    EXPECT_EQ (readBack()->getIntValue (prefs::appearanceKey), 1);
}

//==============================================================================
// A folder where the file should be cannot be read or written; a file where the folder should be
// cannot be written. Either way: defaults, changes kept for the session, nothing thrown.
struct BlockedCase
{
    const char* what;
    void (*block) (const juce::File& settings);
};

const BlockedCase kBlockedCases[] = {
    {"a folder in place of the file", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory()); }},
    {"a file in place of the folder",
     [] (const juce::File& f) { ASSERT_TRUE (f.getParentDirectory().replaceWithText ("in the way")); }},
};

TEST_F (Preferences, UnusableFileGivesDefaultsAndKeepsChangesInMemory)
{
    for (const auto& c : kBlockedCases)
    {
        SCOPED_TRACE (c.what);
        prefs::Holder::deleteInstance();
        folder.deleteRecursively();
        folder.createDirectory();
        c.block (prefs::location());

        EXPECT_EQ (prefs::appearanceMode(), 0);
        EXPECT_NO_THROW (prefs::store (prefs::appearanceKey, 1));
        EXPECT_EQ (prefs::appearanceMode(), 1);
        EXPECT_NO_THROW (prefs::Holder::deleteInstance());
        EXPECT_FALSE (prefs::location().existsAsFile());
    }
}

//==============================================================================
TEST_F (Preferences, JuceShutdownSavesAndDestroysTheFileObject)
{
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    ASSERT_TRUE (child.start (
        juce::StringArray{self.getFullPathName(), uitest::kShutdownChildFlag, folder.getFullPathName()}, 0));
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    const auto exitCode = child.getExitCode();
    EXPECT_NE (exitCode, 3u) << "JUCE's shutdown did not save the pending change";
    EXPECT_NE (exitCode, 4u) << "the file object outlived JUCE's shutdown";
    EXPECT_EQ (exitCode, 0u);
    EXPECT_EQ (readBack()->getIntValue (prefs::appearanceKey, -1), 1) << "the change is not on disk";
}
} // namespace

namespace uitest
{
int runShutdownChild (const char* configFolder)
{
    setenv ("XDG_CONFIG_HOME", configFolder, 1);
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // Set but not saved: only the 300-ms timer or the object's end would write it.
        prefs::file()->setValue (prefs::appearanceKey, 1);
    }
    // JUCE is shut down but the process still runs: the value must be on disk already, and the
    // file object (with its timer) gone.
    const auto xml = juce::parseXML (prefs::location());
    const auto* value = xml != nullptr ? xml->getChildByAttribute ("name", prefs::appearanceKey) : nullptr;
    if (value == nullptr || value->getIntAttribute ("val") != 1)
        return 3;
    return prefs::Holder::getInstanceWithoutCreating() == nullptr ? 0 : 4;
}
} // namespace uitest

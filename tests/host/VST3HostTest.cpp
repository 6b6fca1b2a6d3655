// Hosts the built Quendrix.vst3 through JUCE's VST3 hosting and checks what a DAW relies on:
// identity, buses, bit-exact pass-through in both precisions and a state round trip.
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include "Vst3State.h"
#include "support/Music.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <random>
#include <thread>

namespace
{
// Set by main from the first command-line argument before any test runs; every Host scans this
// bundle.
juce::String bundlePath;

// Holds a format manager with the VST3 format alone and the descriptions its scan of bundlePath
// found; create always builds from the first description.
struct Host
{
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> types;

    Host()
    {
        // The manager takes ownership of the format, so the raw new is not deleted here.
        formats.addFormat (new juce::VST3PluginFormat());
        formats.getFormat (0)->findAllTypesForFile (types, bundlePath);
    }

    /** A new instance; null, with a failure recorded, when the scan found no plug-in. */
    std::unique_ptr<juce::AudioPluginInstance> create (double rate = 48000.0, int block = 512)
    {
        // An empty scan reports a failure instead of indexing an empty array, and every caller
        // stops on the null with ASSERT_NE.
        if (types.isEmpty())
        {
            ADD_FAILURE() << "no plug-in found in " << bundlePath;
            return nullptr;
        }
        juce::String error;
        auto instance = formats.createPluginInstance (*types[0], rate, block, error);
        EXPECT_TRUE (instance != nullptr) << error;
        return instance;
    }
};

// Feeds stereo noise from a fixed seed through blocks of 512, 1, 37, 4096, 0 and 1000 samples and
// demands each output sample equal its input exactly; ASSERT_EQ leaves the function at the first
// mismatch, so one failure is reported per call.
template <typename Sample> void expectBitExactPassThrough (juce::AudioPluginInstance& plugin)
{
    const int channels = 2;
    std::mt19937 gen (5);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    juce::MidiBuffer midi;
    for (int block : {512, 1, 37, 4096, 0, 1000})
    {
        juce::AudioBuffer<Sample> buffer (channels, block);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, static_cast<Sample> (dist (gen)));
        // Copied before processing because processBlock works on the buffer in place.
        juce::AudioBuffer<Sample> original (buffer);
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i)) << "block " << block << " channel " << c;
    }
}

using hosttest::setState;

// The host's state is JUCE's XML in binary, with the component state in base64 under IComponent;
// the document is the part before the JUCEPrivateData marker less the eight bytes in front of it,
// so a marker at byte 108 leaves the first 100 bytes. Missing XML, child or valid base64 gives an
// empty string; no marker, or one before byte 8, returns every byte.
std::string pluginDocument (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    juce::MemoryBlock component;
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr ||
        !component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText()))
        return {};
    std::string bytes (static_cast<const char*> (component.getData()), component.getSize());
    const auto privateData = bytes.find ("JUCEPrivateData");
    return privateData == std::string::npos || privateData < 8 ? bytes : bytes.substr (0, privateData - 8);
}

// An empty or broken document parses to a void var, whose lookups the callers then read as false
// or zero.
juce::var savedState (juce::AudioPluginInstance& plugin)
{
    return juce::JSON::parse (juce::String (pluginDocument (plugin)));
}

/** Plays mono audio through the plug-in on both channels in host-sized blocks of Sample, looping,
    checking that it comes out untouched, until the saved state holds a valid result. The plug-in
    may switch its analysis on a little later (on its message thread), so it keeps playing. */
template <typename Sample = float>
juce::var playUntilSavedResult (juce::AudioPluginInstance& plugin, const std::vector<float>& audio, int block,
                                double timeoutSeconds)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<Sample> buffer (2, block);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutSeconds);
    std::size_t at = 0;
    // Each round plays blocks until at least 24000 samples have passed, 47 blocks of 512 or 24064
    // samples, then pumps the message loop for 10 ms and reads the saved state, until the
    // deadline.
    while (std::chrono::steady_clock::now() < deadline)
    {
        // Half a second of audio, then a look at the state.
        for (int played = 0; played < 24000; played += block)
        {
            // Starts over when the next block would run past the end, so a tail shorter than a
            // block is never played.
            if (at + static_cast<std::size_t> (block) > audio.size())
                at = 0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (
                        c, i, static_cast<Sample> (audio[at + static_cast<std::size_t> (i)] * (c == 0 ? 1.0f : 0.8f)));
            plugin.processBlock (buffer, midi);
            // Checks one right-channel sample, the block's middle one, against its scaled input to
            // catch altered audio without comparing the whole block.
            EXPECT_EQ (buffer.getSample (1, block / 2),
                       static_cast<Sample> (audio[at + static_cast<std::size_t> (block / 2)] * 0.8f));
            at += static_cast<std::size_t> (block);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        const auto state = savedState (plugin);
        // The first state whose last result is valid ends the wait; a timeout returns a void var,
        // which callers detect with isObject.
        if (static_cast<bool> (state["last"]["valid"]))
            return state;
    }
    return {};
}

//==============================================================================
TEST (VST3Host, DescribesItselfAsAStereoAnalyserEffect)
{
    // The scan's description must report one plug-in that is an analyser effect, not an
    // instrument, with two inputs and two outputs.
    Host host;
    ASSERT_EQ (host.types.size(), 1);
    const auto& d = *host.types[0];
    EXPECT_EQ (d.name, "Quendrix");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.category, "Fx|Analyzer");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (VST3Host, ClassIdEndsInTheManufacturerAndPluginCodes)
{
    const auto so = juce::File (bundlePath).getChildFile ("Contents/x86_64-linux/Quendrix.so");
    // Loads the shared library inside the bundle directly to read the factory's raw class records.
    void* module = dlopen (so.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    using GetFactory = Steinberg::IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);
    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    bool foundProcessor = false;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info;
        ASSERT_EQ (factory->getClassInfo (i, &info), Steinberg::kResultOk);
        // Only audio-effect classes are checked; any other class the factory lists is skipped.
        if (juce::String (info.category) != kVstAudioEffectClass)
            continue;
        foundProcessor = true;
        EXPECT_EQ (juce::String (info.name), "Quendrix");
        // "Zvrl" "Lyr1" as the last eight bytes of the 16-byte class id.
        EXPECT_EQ (juce::String::toHexString (info.cid + 8, 8, 0).toUpperCase(), "5A76726C4C797231");
    }
    // Without this the test would pass when the factory lists no audio-effect class at all.
    EXPECT_TRUE (foundProcessor);
    factory->release();
}

TEST (VST3Host, AcceptsMonoAndStereoWithEqualLayoutsOnly)
{
    Host host;
    auto plugin = host.create();
    ASSERT_NE (plugin, nullptr);
    using Set = juce::AudioChannelSet;
    auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
}

// The float pass runs at 48 kHz; the double pass changes precision between releaseResources and
// prepareToPlay and prepares again at 44.1 kHz.
TEST (VST3Host, PassesAudioThroughBitExactInBothPrecisions)
{
    Host host;
    auto plugin = host.create();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 4096);
    expectBitExactPassThrough<float> (*plugin);
    plugin->releaseResources();

    ASSERT_TRUE (plugin->supportsDoublePrecisionProcessing());
    plugin->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    plugin->prepareToPlay (44100.0, 4096);
    expectBitExactPassThrough<double> (*plugin);
    plugin->releaseResources();
}

// The settings must come back byte for byte, first from the instance they were set on and then
// from a second instance given the first's saved host state.
TEST (VST3Host, StateRoundTripsIntoASecondInstance)
{
    Host host;
    auto first = host.create();
    auto second = host.create();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    const std::string settings =
        R"({"version":1,"mode":3,"originalKey":14,"continuous":true,"alwaysRun":false,"tempoShift":-1})";
    setState (*first, settings);
    EXPECT_EQ (pluginDocument (*first), settings);
    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (pluginDocument (*second), settings);

    // A broken state must be survivable.
    // Broken documents, and bytes that are not even the host's format, change nothing.
    setState (*second, "{\"mode\": [[[ not json");
    // A hundred thousand unclosed brackets, like the broken document before and the bytes below
    // that are not the host's format, must leave the settings restored above untouched.
    setState (*second, std::string (100000, '['));
    const char garbage[] = "not a state at all";
    second->setStateInformation (garbage, sizeof (garbage));
    EXPECT_EQ (pluginDocument (*second), settings);
}

// The played cadence in both precisions: double-precision audio must reach the analyser too.
class VST3HostPlaying : public ::testing::TestWithParam<juce::AudioProcessor::ProcessingPrecision>
{
};

// With alwaysRun set the analysis runs with no editor open, so the rendered cadence must yield a
// major result on tonic 2 lasting at least 2 seconds; that saved JSON, set into a second instance,
// must come back with the same setting, tonic and duration.
TEST_P (VST3HostPlaying, AnalysesWhatPassesThroughAndRestoresTheResult)
{
    const bool doubles = GetParam() == juce::AudioProcessor::doublePrecision;
    Host host;
    auto plugin = host.create();
    ASSERT_NE (plugin, nullptr);
    plugin->setProcessingPrecision (GetParam());
    plugin->prepareToPlay (48000.0, 512);
    ASSERT_EQ (plugin->isUsingDoublePrecision(), doubles);
    // Background listening: the analysis runs with no window open.
    setState (*plugin, R"({"mode":0,"originalKey":-1,"alwaysRun":true})");

    const auto song = test::renderProgression (test::majorCadence (2), 48000.0, 1.0, 0.0, 3);
    const auto state = doubles ? playUntilSavedResult<double> (*plugin, song, 512, 60.0)
                               : playUntilSavedResult<float> (*plugin, song, 512, 60.0);
    ASSERT_TRUE (state.isObject()) << "no valid result was saved";
    EXPECT_TRUE (static_cast<bool> (state["alwaysRun"]));
    EXPECT_EQ (static_cast<int> (state["last"]["tonic"]), 2);
    EXPECT_FALSE (static_cast<bool> (state["last"]["minor"]));
    EXPECT_GE (static_cast<double> (state["last"]["dur"]), 2.0);

    // A second instance restores the settings and republishes the result.
    auto second = host.create();
    ASSERT_NE (second, nullptr);
    // Serialised on one line and given to the second instance the same way as the settings above.
    const auto document = juce::JSON::toString (state, true).toStdString();
    setState (*second, document);
    const auto restored = savedState (*second);
    EXPECT_TRUE (static_cast<bool> (restored["alwaysRun"]));
    EXPECT_EQ (static_cast<int> (restored["last"]["tonic"]), 2);
    EXPECT_EQ (static_cast<double> (restored["last"]["dur"]), static_cast<double> (state["last"]["dur"]));
}

INSTANTIATE_TEST_SUITE_P (BothPrecisions, VST3HostPlaying,
                          ::testing::Values (juce::AudioProcessor::singlePrecision,
                                             juce::AudioProcessor::doublePrecision),
                          [] (const auto& info)
                          { return info.param == juce::AudioProcessor::doublePrecision ? "Double" : "Single"; });

// setState runs on another thread while this one pumps the message loop in 20 ms slices until it
// returns; the analysis it switches on must then report the minor cadence on tonic 9 while audio
// plays in 441-sample blocks, 10 ms at 44.1 kHz.
TEST (VST3Host, RestoringOffTheMessageThreadSwitchesAnalysisOnLater)
{
    Host host;
    auto plugin = host.create();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 441);
    // JUCE's host side waits for the message thread during the call, so keep it running.
    std::atomic<bool> restored{false};
    std::thread restorer (
        [&]
        {
            setState (*plugin, R"({"alwaysRun":true})");
            restored = true;
        });
    while (!restored)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    restorer.join();

    const auto song = test::renderProgression (test::minorCadence (9), 44100.0, 1.0, 0.0, 3);
    const auto state = playUntilSavedResult (*plugin, song, 441, 60.0);
    ASSERT_TRUE (state.isObject()) << "analysis never started";
    EXPECT_EQ (static_cast<int> (state["last"]["tonic"]), 9);
    EXPECT_TRUE (static_cast<bool> (state["last"]["minor"]));
}

} // namespace

// InitGoogleTest removes its own flags from argv first, so the bundle path is the first argument
// left; without it the run exits with status 2. The GUI initialiser stays alive for all tests,
// giving the message manager that hosting and runDispatchLoopUntil use.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: quendrix_host_test <path to Quendrix.vst3>\n");
        return 2;
    }
    bundlePath = argv[1];
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

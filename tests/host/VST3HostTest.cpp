// Hosts the built Quendrix.vst3 through JUCE's VST3 hosting and checks what a DAW relies on:
// identity, buses, bit-exact pass-through in both precisions and a state round trip.
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <random>

namespace
{
juce::String bundlePath;

struct Host
{
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> types;

    Host()
    {
        formats.addFormat (new juce::VST3PluginFormat());
        formats.getFormat (0)->findAllTypesForFile (types, bundlePath);
    }

    std::unique_ptr<juce::AudioPluginInstance> create (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = formats.createPluginInstance (*types[0], rate, block, error);
        EXPECT_TRUE (instance != nullptr) << error;
        return instance;
    }
};

template <typename Sample>
void expectBitExactPassThrough (juce::AudioPluginInstance& plugin)
{
    const int channels = 2;
    std::mt19937 gen (5);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    juce::MidiBuffer midi;
    for (int block : { 512, 1, 37, 4096, 0, 1000 })
    {
        juce::AudioBuffer<Sample> buffer (channels, block);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, static_cast<Sample> (dist (gen)));
        juce::AudioBuffer<Sample> original (buffer);
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i)) << "block " << block << " channel " << c;
    }
}

//==============================================================================
TEST (VST3Host, DescribesItselfAsAStereoAnalyserEffect)
{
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
    void* module = dlopen (so.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    using GetFactory = Steinberg::IPluginFactory* (*) ();
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);
    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    bool foundProcessor = false;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info;
        ASSERT_EQ (factory->getClassInfo (i, &info), Steinberg::kResultOk);
        if (juce::String (info.category) != kVstAudioEffectClass)
            continue;
        foundProcessor = true;
        EXPECT_EQ (juce::String (info.name), "Quendrix");
        // "Zvrl" "Lyr1" as the last eight bytes of the 16-byte class id.
        EXPECT_EQ (juce::String::toHexString (info.cid + 8, 8, 0).toUpperCase(), "5A76726C4C797231");
    }
    EXPECT_TRUE (foundProcessor);
    factory->release();
}

TEST (VST3Host, AcceptsMonoAndStereoWithEqualLayoutsOnly)
{
    Host host;
    auto plugin = host.create();
    ASSERT_NE (plugin, nullptr);
    using Set = juce::AudioChannelSet;
    auto layout = [] (Set in, Set out) {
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

TEST (VST3Host, StateRoundTripsIntoASecondInstance)
{
    Host host;
    auto first = host.create();
    auto second = host.create();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    juce::MemoryBlock saved, restored;
    first->getStateInformation (saved);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    second->getStateInformation (restored);
    EXPECT_EQ (saved, restored);

    // A broken state must be survivable.
    const char garbage[] = "{\"mode\": [[[ not json";
    second->setStateInformation (garbage, sizeof (garbage));
    second->setStateInformation (nullptr, 0);
}
} // namespace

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

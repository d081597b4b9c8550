// Probes the built VST3 plug-in, hosted through JUCE, with what a careless or hostile host
// hands it: non-finite audio, a state full of "nan", parameter writes from the
// audio thread, and a plain reload of their own state.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Three parents up from the module file is the bundle directory, which is what the format scans
// for its plug-in type.
juce::File vst3Bundle()
{
    // <bundle>.vst3/Contents/x86_64-linux/<name>.so
    return juce::File (KG_VST3_MODULE_FILE).getParentDirectory().getParentDirectory().getParentDirectory();
}

// JUCE's VST3 hosting keeps the plug-in's own chunk as base64 in an "IComponent" element.
juce::MemoryBlock pluginChunkOf (const juce::MemoryBlock& hostState)
{
    // Stays empty when the host state is not JUCE's binary XML or has no "IComponent" child, so
    // parseBlob then rejects it for being under 10 bytes.
    juce::MemoryBlock inner;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* component = xml->getChildByName ("IComponent"))
            inner.fromBase64Encoding (component->getAllSubText());
    return inner;
}

// The inverse of pluginChunkOf: wraps a chunk in the same element so setStateInformation on the
// hosted instance passes it to the plug-in. create hands it plain XML text rather than a "KVPB"
// blob.
juce::MemoryBlock hostStateOf (const juce::MemoryBlock& pluginChunk)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (pluginChunk.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (state, out);
    return out;
}

/** The plug-in's blob is "KVPB", a 16-bit version, a 32-bit length, then zlib. */
std::unique_ptr<juce::XmlElement> parseBlob (const juce::MemoryBlock& blob)
{
    // Ten bytes is the header: 4 of magic, 2 of version (not checked), then the 32-bit
    // little-endian length at offset 6, which is read next.
    if (blob.getSize() < 10 || std::memcmp (blob.getData(), "KVPB", 4) != 0)
        return nullptr;
    const auto* bytes = static_cast<const char*> (blob.getData());
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 6);
    juce::MemoryInputStream compressed (bytes + 10, blob.getSize() - 10, false);
    juce::GZIPDecompressorInputStream inflater (compressed);
    juce::MemoryBlock text;
    // The declared length caps how many inflated bytes are read into the text.
    inflater.readIntoMemoryBlock (text, length);
    return juce::parseXML (text.toString());
}

// Returns the first parameter whose name, cut to 128 characters, matches exactly, or nullptr when
// none does.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (128) == name)
            return param;
    return nullptr;
}

struct Vst3HostileHostProbe : ::testing::Test
{
    // The bundle must hold exactly one type. Its description is copied because the array that owns
    // it dies at the end of SetUp, and every create uses it.
    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, vst3Bundle().getFullPathName());
        ASSERT_EQ (types.size(), 1) << vst3Bundle().getFullPathName();
        description = *types.getFirst();
    }

    /** A prepared instance; with plug-in state text, that state is loaded first. */
    std::unique_ptr<juce::AudioPluginInstance> create (const juce::String* stateText = nullptr)
    {
        juce::String error;
        auto p = format.createInstanceFromDescription (description, rate, blockSize, error);
        EXPECT_NE (p, nullptr) << error;
        if (p != nullptr)
        {
            if (stateText != nullptr)
            {
                // The text's UTF-8 bytes, without a terminator, become the plug-in's chunk.
                const auto state = hostStateOf ({ stateText->toRawUTF8(), stateText->getNumBytesAsUTF8() });
                p->setStateInformation (state.getData(), (int) state.getSize());
            }
            // Stereo in and out must be set before prepareToPlay, so the processor is prepared for
            // that layout.
            p->setPlayConfigDetails (2, 2, rate, blockSize);
            p->prepareToPlay (rate, blockSize);
        }
        return p;
    }

    /** Renders input through the instance; returns the level in dB of what came out after
        `skipSeconds`, or -inf when any sample was not finite. */
    static double render (juce::AudioPluginInstance& p, double seconds, double skipSeconds, const std::function<float (int)>& input)
    {
        juce::AudioBuffer<float> b (2, blockSize);
        juce::MidiBuffer midi;
        double sum = 0.0;
        int counted = 0;
        bool finite = true;
        // Whole blocks are rendered while start < total. For 0.3 s that is total 14400, so 29
        // blocks (14848 samples) run, with skip 4800.
        const int total = (int) (seconds * rate), skip = (int) (skipSeconds * rate);
        for (int start = 0; start < total; start += blockSize)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    b.setSample (c, i, input (start + i));
            p.processBlock (b, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (start + i >= skip)
                    {
                        const auto v = b.getSample (c, i);
                        finite = finite && std::isfinite (v);
                        sum += (double) v * v;
                        ++counted;
                    }
        }
        if (! finite)
            return -std::numeric_limits<double>::infinity();
        // Mean square in dB. The 1e-30 keeps silence finite at -300 dB, and jmax avoids dividing
        // by zero when skip reaches total. For example, the 0.25 sine passed through unchanged
        // gives 0.03125, about -15.1 dB.
        return 10.0 * std::log10 (sum / juce::jmax (1, counted) + 1.0e-30);
    }

    std::unique_ptr<juce::XmlElement> stateXml (juce::AudioPluginInstance& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        return parseBlob (pluginChunkOf (state));
    }

    juce::String stateText (juce::AudioPluginInstance& p)
    {
        const auto xml = stateXml (p);
        return xml != nullptr ? xml->toString() : juce::String();
    }

    // A 1 kHz tone at 48 kHz repeats every 48 samples.
    static float sine (int i) { return 0.25f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / (float) rate); }
    // Renders 0.3 s and measures only the last 0.2 s.
    static double sineLevel (juce::AudioPluginInstance& p) { return render (p, 0.3, 0.1, sine); }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};
} // namespace

TEST_F (Vst3HostileHostProbe, NaNInputThenASineComesBackAtTheFreshLevel)
{
    // A separate instance that never sees NaN sets the reference level.
    auto fresh = create();
    auto p = create();
    ASSERT_TRUE (fresh != nullptr && p != nullptr);
    const auto level = sineLevel (*fresh);
    // The level of the NaN run is ignored. Only the following sine must come back within 0.5 dB.
    render (*p, 0.5, 0.0, [] (int) { return std::numeric_limits<float>::quiet_NaN(); });
    EXPECT_NEAR (sineLevel (*p), level, 0.5);
}

TEST_F (Vst3HostileHostProbe, FreshAndReloadedInstancesPlayAtOneLevel)
{
    auto fresh = create();
    ASSERT_NE (fresh, nullptr);
    const auto text = stateText (*fresh);
    ASSERT_TRUE (text.isNotEmpty());
    auto reloaded = create (&text);
    ASSERT_NE (reloaded, nullptr);
    // The tolerance is 0.01 dB, so loading the unchanged state must change nothing audible.
    EXPECT_NEAR (sineLevel (*reloaded), sineLevel (*fresh), 0.01);
}

TEST_F (Vst3HostileHostProbe, ANaNValuedStateLeavesNoNaNInTheNextSave)
{
    auto source = create();
    ASSERT_NE (source, nullptr);
    const auto text = stateText (*source);
    ASSERT_TRUE (text.isNotEmpty());
    // Every stored number becomes "nan".
    juce::String spoiled;
    // Copies the text piece by piece and replaces each value="..." with value="nan". For example,
    // a value="0.5" b becomes a value="nan" b: the 7 characters of value=" are skipped, then
    // everything through the closing quote.
    for (auto rest = text; rest.isNotEmpty();)
    {
        const auto at = rest.indexOf ("value=\"");
        if (at < 0)
        {
            spoiled << rest;
            break;
        }
        spoiled << rest.substring (0, at) << "value=\"nan\"";
        rest = rest.substring (at + 7);
        rest = rest.substring (rest.indexOfChar ('"') + 1);
    }
    ASSERT_GT (spoiled.length(), 0);
    // A position above 0 shows at least one replacement happened, since the text cannot start with
    // a quote.
    ASSERT_GT (spoiled.indexOf ("\"nan\""), 0);

    auto p = create (&spoiled);
    ASSERT_NE (p, nullptr);
    // Each parameter must read back finite after the spoiled load.
    for (auto* param : p->getParameters())
        EXPECT_TRUE (std::isfinite (param->getValue())) << param->getName (64);
    // render returns -inf if any output sample was not finite.
    EXPECT_GT (render (*p, 0.2, 0.0, sine), -std::numeric_limits<double>::infinity());
    const auto saved = stateXml (*p);
    ASSERT_NE (saved, nullptr);
    // The plug-in's next save of that state must carry no "nan" value.
    EXPECT_FALSE (saved->toString().containsIgnoreCase ("\"nan\""));
}

// The host writes "Rampage" off, then on again, from the audio thread in consecutive blocks
// (the VST3 host delivers them inside the process call); the last write must be what stays.
TEST_F (Vst3HostileHostProbe, TwoHostWritesKeepTheLast)
{
    auto p = create();
    ASSERT_NE (p, nullptr);
    auto* rampage = findParameter (*p, "Rampage");
    ASSERT_NE (rampage, nullptr);
    // The test relies on Rampage starting on, so the off-then-on pair ends where it began.
    ASSERT_EQ (rampage->getValue(), 1.0f);

    std::thread audio ([&] {
        juce::AudioBuffer<float> b (2, blockSize);
        juce::MidiBuffer midi;
        for (float v : { 0.0f, 1.0f })
        {
            // Each write happens on the audio thread just before its block, as host automation
            // would.
            rampage->setValue (v);
            b.clear();
            p->processBlock (b, midi);
        }
    });
    audio.join();
    // Gives the message thread time to act on anything the blocks handed it before the value is
    // read back.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_EQ (rampage->getValue(), 1.0f);
    const auto state = stateXml (*p);
    ASSERT_NE (state, nullptr);
    // The chain entry whose uid matches this constant is the one whose on_off parameter mirrors
    // Rampage.
    const juce::String clipperUid = "B7EDE606-ED59-4076-AC78-7E1CFE0A36B8";
    bool found = false;
    for (auto* effect : state->getChildByName ("effect_chain")->getChildIterator())
        if (effect->getStringAttribute ("uid") == clipperUid)
            for (auto* param : effect->getChildByName ("Parameters")->getChildIterator())
                if (param->getStringAttribute ("id") == "on_off")
                {
                    // found stays false unless that effect and its on_off parameter are both in
                    // the saved chain.
                    found = true;
                    EXPECT_EQ (param->getDoubleAttribute ("value"), 1.0);
                }
    EXPECT_TRUE (found);
}

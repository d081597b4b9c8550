/*
 * Tests how each kind of parameter shows its value as text and reads text back, through the
 * getText and getValueForText calls a host uses, plus the ranges, defaults, skews and modulation
 * read-outs the adders set up. The helpers shown and read convert between range units and
 * normalised values, so each case is written in the unit a user sees: per cent, hertz,
 * milliseconds or decibels. Some tests call a type's static conversions directly to see values the
 * range would clamp. The fader tests share one −96 to +6 dB fader from FaderText.
 */
#include <gtest/gtest.h>

#include "plugin_base/params/BoolParameter.h"
#include "plugin_base/params/FreqHzParameter.h"
#include "plugin_base/params/GainDBParameter.h"
#include "plugin_base/params/PercentParameter.h"
#include "plugin_base/params/TimeMsParameter.h"
#include "plugin_base/params/VolumeFaderParameter.h"
#include "support/ForeignText.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace kvb;

namespace
{
// Version hint 1 for each parameter here; the list test at the end checks that a given hint is
// kept.
juce::ParameterID pid (const char* id) { return { id, 1 }; }

// Shows a value through the JUCE parameter interface, as a host would ask for it.
juce::String shown (juce::RangedAudioParameter& p, float valueInRange)
{
    // 100 is the maximum text length, wide enough that no case here is cut short.
    return p.getText (p.convertTo0to1 (valueInRange), 100);
}

// Reads a text through the JUCE parameter interface back into range units.
float read (juce::RangedAudioParameter& p, const juce::String& text)
{
    return p.convertFrom0to1 (p.getValueForText (text));
}

struct TextCase
{
    float value;
    const char* text;
};

struct ReadCase
{
    const char* text;
    float value;
};
} // namespace

TEST (ParameterText, PercentTruncatesAndReadsWithOrWithoutSign)
{
    ParamUtils::ParameterList list;
    auto* unipolar = ParamUtils::addPercentParameter (list, pid ("p"), "P", 1.0f, false);
    auto* bipolar = ParamUtils::addPercentParameter (list, pid ("b"), "B", 0.0f, true);

    // Per cent text is cut, not rounded: 0.555 shows as 55%, not 56%.
    for (auto c : { TextCase { 0.555f, "55%" }, TextCase { 1.0f, "100%" }, TextCase { 0.0f, "0%" } })
        EXPECT_EQ (shown (*unipolar, c.value), c.text) << c.value;
    EXPECT_EQ (shown (*bipolar, -0.5f), "-50%");

    // The % sign and the spaces around it are optional when reading.
    for (auto c : { ReadCase { "50", 0.5f }, ReadCase { "50%", 0.5f }, ReadCase { " 25 %", 0.25f } })
        EXPECT_NEAR (read (*unipolar, c.text), c.value, 1e-6f) << c.text;
    EXPECT_NEAR (read (*bipolar, "-50%"), -0.5f, 1e-6f);

    EXPECT_FLOAT_EQ (unipolar->getDefaultValue(), 1.0f);
    // A bipolar percentage spans −1 to 1, so −50% reads back as −0.5.
    EXPECT_FLOAT_EQ (bipolar->getNormalisableRange().start, -1.0f);
}

TEST (ParameterText, FrequencySwitchesToKilohertzAboveOneThousand)
{
    ParamUtils::ParameterList list;
    auto* f = ParamUtils::addFreqHzParameter (list, pid ("f"), "F", 20.0f, 20000.0f, 2000.0f, 8000.0f);

    // The boundary is checked on the conversion itself: a skewed range does not hand back
    // exactly 1000 from its normalised value.
    for (auto c : { TextCase { 1000.0f, "1000.00 Hz" }, TextCase { 1500.0f, "1.50 kHz" }, TextCase { 440.0f, "440.00 Hz" },
                    TextCase { 1000.01f, "1.00 kHz" } })
        EXPECT_EQ (FreqHzParameter::textFromValue (c.value), c.text) << c.value;
    EXPECT_EQ (shown (*f, 20000.0f), "20.00 kHz");
    EXPECT_EQ (shown (*f, 440.0f), "440.00 Hz");

    // Only a lowercase k means kilohertz: "1.2 KHz" reads as 1.2 Hz, which the 20 Hz range start
    // then clamps.
    for (auto c : { ReadCase { "1.2k", 1200.0f }, ReadCase { "1.2 kHz", 1200.0f }, ReadCase { "1.2khz", 1200.0f },
                    ReadCase { "1.2 KHz", 20.0f /* 1.2 Hz, clamped to the range start */ },
                    ReadCase { "440 Hz", 440.0f } })
        EXPECT_NEAR (read (*f, c.text), c.value, 0.05f) << c.text;

    // Unclamped readings, where the range would hide the difference.
    EXPECT_FLOAT_EQ (FreqHzParameter::valueFromText ("1.2 KHz"), 1.2f);
    EXPECT_FLOAT_EQ (FreqHzParameter::valueFromText ("1.2k"), 1200.0f);
}

TEST (ParameterText, TimeSwitchesToSecondsFromOneThousandMilliseconds)
{
    ParamUtils::ParameterList list;
    auto* t = ParamUtils::addTimeMsParameter (list, pid ("t"), "T", { 1.0f, 5000.0f }, 10.0f);

    for (auto c : { TextCase { 999.99f, "999.99 ms" }, TextCase { 1000.0f, "1.00 s" }, TextCase { 10.0f, "10.00 ms" } })
        EXPECT_EQ (TimeMsParameter::textFromValue (c.value), c.text) << c.value;
    EXPECT_EQ (shown (*t, 5000.0f), "5.00 s");

    // Seconds need a space before the s (either case) or the word seconds; "1.5s" reads as 1.5 ms.
    for (auto c : { ReadCase { "1.5 s", 1500.0f }, ReadCase { "1.5 S", 1500.0f }, ReadCase { "2 seconds", 2000.0f },
                    ReadCase { "2 Seconds", 2000.0f }, ReadCase { "1.5s", 1.5f }, ReadCase { "250 ms", 250.0f } })
        EXPECT_NEAR (TimeMsParameter::valueFromText (c.text), c.value, 1e-3f) << c.text;
    EXPECT_NEAR (read (*t, "1.5 s"), 1500.0f, 0.01f);
}

TEST (ParameterText, GainShowsTwoDecimalsAndSkewsFromTheCentre)
{
    ParamUtils::ParameterList list;
    auto* linear = ParamUtils::addGainDBParameter (list, pid ("g"), "G", -18.0f, 18.0f, 0.0f, -1000.0f);
    // With centre −1000 outside −18..18 the skew stays 1; with centre −9 inside −60..0 the skew
    // puts −9 at the middle.
    auto* centred = ParamUtils::addGainDBParameter (list, pid ("c"), "C", -60.0f, 0.0f, -35.0f, -9.0f);

    EXPECT_EQ (shown (*linear, 3.0f), "3.00 dB");
    EXPECT_EQ (shown (*linear, -12.5f), "-12.50 dB");
    EXPECT_NEAR (read (*linear, "-6.5 dB"), -6.5f, 1e-4f);

    EXPECT_FLOAT_EQ (linear->getNormalisableRange().skew, 1.0f);
    // −9 lies (−9 + 60) / 60 = 0.85 up the range, and JUCE maps 0.5 to start + 0.5^(1/skew) ×
    // length, so skew = log 0.5 / log 0.85 ≈ 4.265 gives −60 + 0.85 × 60 = −9.
    EXPECT_NEAR (centred->getNormalisableRange().skew, std::log (0.5f) / std::log (0.85f), 1e-5f);
    EXPECT_NEAR (centred->getNormalisableRange().skew, 4.265f, 1e-3f);
    EXPECT_NEAR (centred->convertFrom0to1 (0.5f), -9.0f, 1e-4f);
}

TEST (ParameterText, PlainNumberPair)
{
    // Two decimals, rounded: 0.7071 gives 0.71. Reading skips leading spaces, takes the leading
    // number and ignores what follows; no number gives 0.
    EXPECT_EQ (FloatParameter::plainTextFromValue (440.0f), "440.00");
    EXPECT_EQ (FloatParameter::plainTextFromValue (0.7071f), "0.71");
    EXPECT_FLOAT_EQ (FloatParameter::plainValueFromText ("  3.25xyz"), 3.25f);
    EXPECT_FLOAT_EQ (FloatParameter::plainValueFromText ("none"), 0.0f);
}

// A host's or a user's text that does not start with a number, text in another encoding among
// them (as a host hands it over: JUCE keeps its bytes), leaves every kind of parameter as it is;
// after a number it reads the number.
TEST (ParameterText, TextWithoutANumberLeavesTheValue)
{
    ParamUtils::ParameterList list;
    juce::RangedAudioParameter* const parameters[] = {
        ParamUtils::addPercentParameter (list, pid ("p"), "P", 0.3f, false),
        ParamUtils::addFreqHzParameter (list, pid ("f"), "F", 20.0f, 20000.0f, 2000.0f, 8000.0f),
        ParamUtils::addTimeMsParameter (list, pid ("t"), "T", { 1.0f, 5000.0f }, 10.0f),
        ParamUtils::addGainDBParameter (list, pid ("g"), "G", -18.0f, 18.0f, 3.0f, -1000.0f),
        ParamUtils::addVolumeFaderParameter (list, pid ("v"), "V", -96.0f, 6.0f, -3.0f),
    };
    // Each pair holds the text handed over and a readable form whose first character decides
    // whether the text counts as starting with a number.
    std::vector<std::pair<std::string, std::string>> texts { { "abc", "abc" }, { "nan", "nan" }, { "", "" }, { "dB 12", "dB 12" } };
    for (const auto& row : foreignText::rows())
        texts.emplace_back (row.bytes, row.readable);

    for (auto* p : parameters)
    {
        // Sets a known current value, read back instead of assumed, so a text without a number can
        // be shown to leave it unchanged.
        p->setValueNotifyingHost (0.37f);
        const auto value = p->getValue();
        const auto twelveAndAHalf = p->getValueForText ("12.5");
        for (const auto& [bytes, readable] : texts)
        {
            const auto given = juce::String::fromUTF8 (bytes.c_str());
            const bool startsWithNumber = ! readable.empty() && readable.front() >= '0' && readable.front() <= '9';
            // A text starting with a digit must read as its readable form does; any other, "nan"
            // and "" included, must give the current value, not a default or 0.
            EXPECT_EQ (p->getValueForText (given), startsWithNumber ? p->getValueForText (juce::String::fromUTF8 (readable.c_str())) : value)
                << p->getName (20) << ": " << readable;
            // After a leading 12.5, trailing bytes are ignored and the result matches plain
            // "12.5".
            EXPECT_EQ (p->getValueForText (juce::String::fromUTF8 (("12.5 " + bytes).c_str())), twelveAndAHalf)
                << p->getName (20) << ": " << readable;
        }
    }
    // The plain reader, unlike the parameters, gives 0 for "nan".
    EXPECT_FLOAT_EQ (FloatParameter::plainValueFromText ("nan"), 0.0f);
}

// Floor -96 dB, top +6 dB: the fader of the processor's input and output levels.
class FaderText : public ::testing::Test
{
protected:
    ParamUtils::ParameterList list;
    VolumeFaderParameter* fader = ParamUtils::addVolumeFaderParameter (list, pid ("in_level"), "In Gain", -96.0f, 6.0f, 0.0f);
};

TEST_F (FaderText, ShowsPositionsInDecibels)
{
    // The cases fit dB = 6 + 20·ln(position): 0.5 gives 6 − 13.86 ≈ −7.9, 0.01 gives −86.1, and
    // the −96 floor falls at exp(−5.1) ≈ 0.0060967, where the text becomes -inf.
    const TextCase cases[] = {
        { 1.0f, "+6.0 dB" },
        { std::exp (-0.3f), "0 dB" },
        { 0.5f, "-7.9 dB" },
        { 0.0f, "-inf" },
        { 0.0060967f, "-inf" },
        { 0.003f, "-inf" },
        { 0.01f, "-86.1 dB" },
    };
    for (auto c : cases)
        EXPECT_EQ (shown (*fader, c.value), c.text) << c.value;
}

TEST_F (FaderText, ReadsDecibelsAsPositions)
{
    // Reading inverts the same curve: −6 dB gives exp(−0.6); anything at or below the −96 floor,
    // and -inf, gives position 0.
    const ReadCase cases[] = {
        { "-6", std::exp (-0.6f) },
        { "-6 dB", std::exp (-0.6f) },
        { "-120", 0.0f },
        { "-96", 0.0f },
        { "-inf", 0.0f },
        { "+6.0 dB", 1.0f },
        { "0 dB", std::exp (-0.3f) },
    };
    for (auto c : cases)
        EXPECT_NEAR (read (*fader, c.text), c.value, 1e-6f) << c.text;
}

TEST_F (FaderText, DefaultIsUnityGainNotMidTravel)
{
    // 0.7408182 is exp(−0.3), the position of 0 dB, rather than mid-travel 0.5.
    EXPECT_NEAR (fader->getDefaultValue(), 0.7408182f, 1e-6f);
    EXPECT_NEAR (fader->get(), 0.7408182f, 1e-6f);
    EXPECT_FLOAT_EQ (fader->getNormalisableRange().end, 1.0f);
}

TEST (ParameterModulation, ModulatedValueIsTheCurrentValue)
{
    ParamUtils::ParameterList list;
    auto* f = ParamUtils::addFreqHzParameter (list, pid ("f"), "F", 20.0f, 20000.0f, 2000.0f, 8000.0f);
    auto* fader = ParamUtils::addVolumeFaderParameter (list, pid ("v"), "V", -96.0f, 6.0f, 0.0f);
    auto* on = ParamUtils::addBoolParameter (list, pid ("on_off"), "On/Off", true);

    // With no offset the modulated value is the plain value in range units, the default 8000 Hz
    // here.
    EXPECT_NEAR (f->getModulatedValue(), 8000.0f, 0.05f);
    f->setValueNotifyingHost (f->convertTo0to1 (440.0f));
    EXPECT_NEAR (f->getModulatedValue(), 440.0f, 0.01f);
    EXPECT_NEAR (fader->getModulatedValue(), std::exp (-0.3f), 1e-6f);
    EXPECT_TRUE (f->isModulatable());

    // An offset moves the read-out in normalised units and stays within the range.
    f->setModulationOffset (2.0f);
    // An offset of 2 normalised units passes the top, so the read-out stops at the 20000 Hz end.
    EXPECT_FLOAT_EQ (f->getModulatedValue(), 20000.0f);
    f->setModulationOffset (0.0f);

    EXPECT_FALSE (on->isModulatable());
    // A switch is not modulatable: the offset leaves it on, still reporting 1.
    on->setModulationOffset (0.7f);
    EXPECT_TRUE (on->get());
    EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (on)->getValue(), 1.0f);
}

TEST (ParameterList, AddersAppendInOrderWithTheCallersVersionHint)
{
    ParamUtils::ParameterList list;
    // Hints 7 and 0 are both kept as given, and entries keep the order of the calls.
    ParamUtils::addBoolParameter (list, { "a", 7 }, "A", false);
    ParamUtils::addPercentParameter (list, { "b", 7 }, "B", 0.5f, false);
    ParamUtils::addGainDBParameter (list, { "c", 0 }, "C", -1.0f, 1.0f, 0.0f, -1000.0f);

    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[0]->getParameterID(), "a");
    EXPECT_EQ (list[1]->getParameterID(), "b");
    EXPECT_EQ (list[2]->getParameterID(), "c");
    EXPECT_EQ (list[0]->getVersionHint(), 7);
    EXPECT_EQ (list[2]->getVersionHint(), 0);
    EXPECT_NE (dynamic_cast<BoolParameter*> (list[0].get()), nullptr);
    EXPECT_NE (dynamic_cast<FloatParameter*> (list[1].get()), nullptr);
}

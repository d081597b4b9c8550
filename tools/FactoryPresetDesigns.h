#pragma once

// The factory presets as a guitarist sets them up: every preset is the same pedal board
// (gate, treble booster, overdrive, fuzz drive, fuzz clipper, fuzz tone, Baxandall EQ,
// high-pass, low-pass, clean gain), differing in which pedals are on and where the knobs sit.
// tools/factory_presets.cpp builds each through the effect graph and writes its preset file.

#include <initializer_list>
#include <string>
#include <vector>

namespace factory
{
/** The pedals of the factory board, in signal order. */
enum Pedal { gate, booster, overdrive, fuzzDrive, fuzzClipper, fuzzTone, eq, highPass, lowPass, cleanGain, numPedals };

/** One knob: pedal, parameter id, value in the parameter's own units (dB, ms, Hz, 0..1, index). */
struct Knob
{
    Pedal pedal;
    const char* id;
    float value;
};

struct Design
{
    int resourceId;
    const char* name;
    const char* category;
    std::vector<Knob> knobs;
};

inline constexpr float off = 0.0f, on = 1.0f;

/** Resource 5 is "Default": every pedal at its defaults, the two filters switched off. */
inline std::vector<Design> designs()
{
    return {
        { 5, "Default", "", {} },

        // Clean boost: a touch of the overdrive as a buffer, level up, air kept.
        { 1, "Clean Lift", "Factory",
          { { gate, "on_off", off }, { booster, "on_off", off }, { overdrive, "gain", 0.0f }, { overdrive, "voice", 0.6f },
            { fuzzDrive, "on_off", off }, { fuzzClipper, "on_off", off }, { fuzzTone, "on_off", off },
            { eq, "bass", 0.55f }, { eq, "treble", 0.55f }, { highPass, "on_off", on }, { highPass, "freq", 60.0f },
            { cleanGain, "gain", 6.0f } } },

        // Light crunch that cleans up with the guitar's volume.
        { 2, "Glass Crunch", "Factory",
          { { gate, "on_off", off }, { booster, "boost", 0.3f }, { overdrive, "gain", 0.2f }, { overdrive, "voice", 0.8f },
            { fuzzDrive, "on_off", off }, { fuzzClipper, "on_off", off }, { fuzzTone, "on_off", off },
            { eq, "bass", 0.5f }, { eq, "treble", 0.6f }, { highPass, "on_off", on }, { highPass, "freq", 80.0f },
            { lowPass, "on_off", on }, { lowPass, "freq", 9000.0f }, { cleanGain, "gain", 3.0f } } },

        // Classic overdrive: mid-gain, warm voice, top rolled off like a speaker.
        { 3, "Amber Overdrive", "Factory",
          { { gate, "on_off", off }, { booster, "on_off", off }, { overdrive, "gain", 0.6f }, { overdrive, "voice", 0.45f },
            { fuzzDrive, "on_off", off }, { fuzzClipper, "on_off", off }, { fuzzTone, "on_off", off },
            { eq, "bass", 0.45f }, { eq, "treble", 0.55f }, { highPass, "on_off", on }, { highPass, "freq", 90.0f },
            { lowPass, "on_off", on }, { lowPass, "freq", 7000.0f } } },

        // Overdrive into three fuzz stages: thick, compressed, still articulate.
        { 4, "Stacked Fuzz", "Factory",
          { { gate, "thresh", -50.0f }, { booster, "boost", 0.4f }, { overdrive, "gain", 0.4f }, { overdrive, "voice", 0.5f },
            { fuzzDrive, "sustain", 0.8f }, { fuzzDrive, "n_stages", 2.0f }, { fuzzDrive, "level", 0.7f },
            { fuzzClipper, "sustain", 0.6f }, { fuzzClipper, "level", 0.7f },
            { fuzzTone, "tone", 0.55f }, { fuzzTone, "mids", 0.5f }, { fuzzTone, "type", 2.0f },
            { highPass, "on_off", on }, { highPass, "freq", 70.0f }, { lowPass, "on_off", on }, { lowPass, "freq", 7500.0f } } },

        // Scooped metal: gated, bright, the mids carved out of the fuzz tone.
        { 6, "Scooped Steel", "Factory",
          { { gate, "thresh", -45.0f }, { gate, "attack", 1.0f }, { gate, "hold", 50.0f }, { gate, "release", 80.0f },
            { booster, "boost", 0.6f }, { overdrive, "gain", 0.8f }, { overdrive, "voice", 0.7f },
            { fuzzDrive, "sustain", 0.7f }, { fuzzDrive, "n_stages", 3.0f }, { fuzzDrive, "level", 0.7f },
            { fuzzClipper, "level", 0.7f }, { fuzzTone, "tone", 0.6f }, { fuzzTone, "mids", 0.0f }, { fuzzTone, "type", 2.0f },
            { eq, "bass", 0.65f }, { eq, "treble", 0.6f }, { highPass, "on_off", on }, { highPass, "freq", 100.0f },
            { lowPass, "on_off", on }, { lowPass, "freq", 6500.0f } } },

        // Singing lead with pushed mids and sustain for days.
        { 7, "Midrange Lead", "Factory",
          { { gate, "thresh", -55.0f }, { booster, "on_off", off }, { overdrive, "gain", 0.7f }, { overdrive, "voice", 0.4f },
            { fuzzDrive, "sustain", 0.85f }, { fuzzDrive, "level", 0.7f }, { fuzzClipper, "on_off", off },
            { fuzzTone, "tone", 0.5f }, { fuzzTone, "mids", 0.9f }, { fuzzTone, "type", 5.0f },
            { highPass, "on_off", on }, { highPass, "freq", 100.0f }, { lowPass, "on_off", on }, { lowPass, "freq", 6000.0f },
            { cleanGain, "gain", 4.0f } } },

        // Doom: every fuzz stage, dark and huge, with a little asymmetric grind.
        { 8, "Doom Valley", "Factory",
          { { gate, "thresh", -50.0f }, { gate, "release", 600.0f }, { booster, "on_off", off }, { overdrive, "on_off", off },
            { fuzzDrive, "sustain", 1.0f }, { fuzzDrive, "n_stages", 3.0f }, { fuzzDrive, "harmonics", 0.3f },
            { fuzzDrive, "smoothing", 0.6f }, { fuzzDrive, "level", 0.75f },
            { fuzzClipper, "clip1", -0.5f }, { fuzzClipper, "clip2", 0.3f }, { fuzzClipper, "level", 0.7f },
            { fuzzTone, "tone", 0.3f }, { fuzzTone, "mids", 0.2f }, { fuzzTone, "type", 6.0f },
            { eq, "bass", 0.75f }, { eq, "treble", 0.35f }, { highPass, "on_off", on }, { highPass, "freq", 40.0f },
            { lowPass, "on_off", on }, { lowPass, "freq", 4500.0f } } },

        // Gated, tight rhythm: fast gate, lows trimmed so palm mutes stay crisp.
        { 9, "Tight Chug", "Factory",
          { { gate, "thresh", -40.0f }, { gate, "attack", 1.0f }, { gate, "hold", 20.0f }, { gate, "release", 30.0f },
            { booster, "boost", 0.4f }, { overdrive, "gain", 0.75f }, { overdrive, "voice", 0.8f },
            { fuzzDrive, "sustain", 0.5f }, { fuzzDrive, "level", 0.7f }, { fuzzClipper, "on_off", off },
            { fuzzTone, "tone", 0.55f }, { fuzzTone, "mids", 0.5f },
            { highPass, "on_off", on }, { highPass, "freq", 120.0f }, { highPass, "q_value", 0.9f },
            { lowPass, "on_off", on }, { lowPass, "freq", 7500.0f } } },

        // Smoky blues: low gain, dark voice, rounded top.
        { 10, "Smoky Blues", "Factory",
          { { gate, "on_off", off }, { booster, "on_off", off }, { overdrive, "gain", 0.45f }, { overdrive, "voice", 0.3f },
            { fuzzDrive, "on_off", off }, { fuzzClipper, "on_off", off }, { fuzzTone, "on_off", off },
            { eq, "bass", 0.55f }, { eq, "treble", 0.45f }, { lowPass, "on_off", on }, { lowPass, "freq", 5500.0f },
            { cleanGain, "gain", 2.0f } } },

        // Treble booster kicking the overdrive, the old-school lead recipe.
        { 11, "Treble Kick", "Factory",
          { { gate, "on_off", off }, { booster, "boost", 0.8f }, { overdrive, "gain", 0.5f }, { overdrive, "voice", 0.6f },
            { fuzzDrive, "on_off", off }, { fuzzClipper, "on_off", off }, { fuzzTone, "on_off", off },
            { eq, "on_off", off } } },

        // Smooth two-stage fuzz with a soft clipper bypassed: violin-like sustain.
        { 12, "Velvet Sustain", "Factory",
          { { gate, "thresh", -55.0f }, { booster, "on_off", off }, { overdrive, "on_off", off },
            { fuzzDrive, "sustain", 0.7f }, { fuzzDrive, "smoothing", 0.5f }, { fuzzDrive, "level", 0.7f },
            { fuzzClipper, "on_off", off }, { fuzzTone, "tone", 0.45f }, { fuzzTone, "mids", 0.6f }, { fuzzTone, "type", 4.0f },
            { lowPass, "on_off", on }, { lowPass, "freq", 6000.0f } } },

        // Woolly rhythm fuzz: fewer stages, darker tone, sits behind a band.
        { 13, "Woolly Rhythm", "Factory",
          { { gate, "on_off", off }, { booster, "on_off", off }, { overdrive, "on_off", off },
            { fuzzDrive, "sustain", 0.4f }, { fuzzDrive, "n_stages", 1.0f }, { fuzzDrive, "level", 0.7f },
            { fuzzClipper, "on_off", off }, { fuzzTone, "tone", 0.4f }, { fuzzTone, "type", 2.0f },
            { lowPass, "on_off", on }, { lowPass, "freq", 5000.0f } } },

        // Razor: hard asymmetric clipping, bright and aggressive.
        { 14, "Razor Wire", "Factory",
          { { gate, "thresh", -45.0f }, { booster, "boost", 0.5f }, { overdrive, "on_off", off },
            { fuzzDrive, "sustain", 0.9f }, { fuzzDrive, "harmonics", 0.9f }, { fuzzDrive, "level", 0.7f },
            { fuzzClipper, "sustain", 0.8f }, { fuzzClipper, "clip1", 0.8f }, { fuzzClipper, "clip2", -0.6f },
            { fuzzClipper, "level", 0.65f }, { fuzzTone, "tone", 0.7f }, { fuzzTone, "mids", 0.6f },
            { eq, "treble", 0.65f }, { highPass, "on_off", on }, { highPass, "freq", 110.0f } } },

        // Lo-fi: one fuzz stage through a band-limited "broken speaker".
        { 15, "Broken Speaker", "Factory",
          { { gate, "on_off", off }, { booster, "on_off", off }, { overdrive, "gain", 0.3f },
            { fuzzDrive, "sustain", 0.6f }, { fuzzDrive, "n_stages", 0.0f }, { fuzzDrive, "harmonics", 0.2f },
            { fuzzDrive, "level", 0.75f }, { fuzzClipper, "on_off", off }, { fuzzTone, "tone", 0.6f },
            { highPass, "on_off", on }, { highPass, "freq", 250.0f }, { highPass, "q_value", 1.2f },
            { lowPass, "on_off", on }, { lowPass, "freq", 2500.0f }, { lowPass, "q_value", 1.4f }, { cleanGain, "gain", 6.0f } } },

        // Drop-tuned grind: deep lows kept, tight gate.
        { 16, "Low Tuned Grind", "Factory",
          { { gate, "thresh", -42.0f }, { gate, "release", 120.0f }, { booster, "on_off", off },
            { overdrive, "gain", 0.65f }, { overdrive, "voice", 0.55f },
            { fuzzDrive, "sustain", 0.75f }, { fuzzDrive, "n_stages", 2.0f }, { fuzzDrive, "level", 0.7f },
            { fuzzClipper, "on_off", off }, { fuzzTone, "mids", 0.35f },
            { eq, "bass", 0.7f }, { highPass, "on_off", on }, { highPass, "freq", 50.0f },
            { lowPass, "on_off", on }, { lowPass, "freq", 6000.0f } } },

        // Garage fuzz: one raw stage, clipper on, no gate, all attitude.
        { 17, "Garage Fuzz", "Factory",
          { { gate, "on_off", off }, { booster, "boost", 0.2f }, { overdrive, "on_off", off },
            { fuzzDrive, "sustain", 0.9f }, { fuzzDrive, "n_stages", 0.0f }, { fuzzDrive, "harmonics", 0.85f },
            { fuzzDrive, "level", 0.7f }, { fuzzClipper, "level", 0.7f }, { fuzzTone, "tone", 0.65f },
            { highPass, "on_off", off }, { lowPass, "on_off", off } } },

        // Hot-rodded lead boost: booster and overdrive stacked, mids forward.
        { 18, "Pushed Lead", "Factory",
          { { gate, "thresh", -55.0f }, { booster, "boost", 0.35f }, { overdrive, "gain", 0.85f }, { overdrive, "voice", 0.5f },
            { fuzzDrive, "on_off", off }, { fuzzClipper, "on_off", off },
            { fuzzTone, "tone", 0.5f }, { fuzzTone, "mids", 0.75f }, { fuzzTone, "type", 3.0f },
            { highPass, "on_off", on }, { highPass, "freq", 90.0f }, { lowPass, "on_off", on }, { lowPass, "freq", 6500.0f },
            { cleanGain, "gain", 2.0f } } },

        // Dark, resonant wall for slow chords.
        { 19, "Dark Cathedral", "Factory",
          { { gate, "thresh", -50.0f }, { gate, "release", 800.0f }, { booster, "on_off", off }, { overdrive, "gain", 0.5f },
            { fuzzDrive, "sustain", 0.85f }, { fuzzDrive, "n_stages", 3.0f }, { fuzzDrive, "smoothing", 0.8f },
            { fuzzDrive, "level", 0.7f }, { fuzzClipper, "on_off", off },
            { fuzzTone, "tone", 0.35f }, { fuzzTone, "mids", 0.4f }, { fuzzTone, "type", 8.0f },
            { eq, "bass", 0.6f }, { eq, "treble", 0.25f }, { lowPass, "on_off", on }, { lowPass, "freq", 3500.0f },
            { lowPass, "q_value", 1.2f } } },

        // Sparkling low-gain drive for open chords.
        { 20, "Sparkle Drive", "Factory",
          { { gate, "on_off", off }, { booster, "boost", 0.2f }, { overdrive, "gain", 0.25f }, { overdrive, "voice", 0.7f },
            { fuzzDrive, "on_off", off }, { fuzzClipper, "on_off", off }, { fuzzTone, "on_off", off },
            { eq, "bass", 0.45f }, { eq, "treble", 0.75f }, { highPass, "on_off", on }, { highPass, "freq", 100.0f },
            { cleanGain, "gain", 1.0f } } },

        // Fuzz clipper alone, symmetric and smooth: vintage octave-free buzz.
        { 21, "Vintage Buzz", "Factory",
          { { gate, "on_off", off }, { booster, "boost", 0.3f }, { overdrive, "on_off", off }, { fuzzDrive, "on_off", off },
            { fuzzClipper, "sustain", 0.75f }, { fuzzClipper, "smoothing", 0.4f }, { fuzzClipper, "level", 0.75f },
            { fuzzTone, "tone", 0.5f }, { fuzzTone, "mids", 0.55f }, { fuzzTone, "type", 0.0f },
            { lowPass, "on_off", on }, { lowPass, "freq", 6000.0f } } },
    };
}
} // namespace factory

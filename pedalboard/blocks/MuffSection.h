#pragma once

namespace gsc
{

/** A first-order IIR section in transposed direct form II, with the three designs the
    fuzz stages use: the input low-pass, the stage coupling high-pass and the 16 Hz output
    high-pass. One section filters one channel; its state carries over between blocks.
    Real-time safe. */
class MuffSection
{
public:
    /** Prewarped bilinear low-pass 1 / (s/w + 1). The cut-off is kept between 1 Hz and
        0.49 x the sample rate, above which the prewarping tangent turns negative. */
    void designLowPass (float cutoffHz, float sampleRate) noexcept;

    /** Coupling network of a transistor stage, H(s) = 0.01 s / (0.011 s + 1), bilinear
        without prewarping (its corner sits at 14.5 Hz, far below any warping). */
    void designCouplingHighPass (float sampleRate) noexcept;

    /** Prewarped bilinear high-pass (s/w) / (s/w + 1) at 16 Hz that removes the stages'
        bias offset. */
    void designOutputHighPass (float sampleRate) noexcept;

    void reset() noexcept { s = 0.0; }

    /** The state runs in double: at high rates the 16 Hz pole sits so close to 1 that a float
        state leaves a DC error of the bias offset times epsilon over (1 - pole), -72 dBFS at
        384 kHz. */
    inline float processSample (float x) noexcept
    {
        const double y = (double) b0 * x + s;
        s = (double) b1 * x - (double) a1 * y;
        return (float) y;
    }

    void processBlock (float* samples, int numSamples) noexcept;

    /** The largest cut-off the low-pass design accepts at a sample rate. */
    static float maxLowPassCutoff (float sampleRate) noexcept { return 0.49f * sampleRate; }

    float getB0() const noexcept { return b0; }
    float getB1() const noexcept { return b1; }
    float getA1() const noexcept { return a1; }
    float getState() const noexcept { return (float) s; }

private:
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    double s = 0.0;
};

} // namespace gsc

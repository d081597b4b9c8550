#pragma once

#include <memory>
#include <vector>

namespace cmn
{
/** Front end of the spectrum analyser's transform: owns an engine and the result vectors.
    Not thread-safe; the analyser's worker is its only user. */
class FftImpl
{
public:
    /** A real transform engine. Outputs hold N/2 + 1 bins; nothing is scaled except on request. */
    class FFTCalc
    {
    public:
        virtual ~FFTCalc() = default;
        /** Sizes the engine; an unchanged size keeps every buffer, 0 frees them. */
        virtual void prepare (int size) = 0;
        /** Allocation-free once prepared; leaves the outputs untouched when the size has no plan. */
        virtual void forward (const float* input, float* re, float* im) = 0;
        /** Returns N times the signal unless `scale` asks for 1/N. */
        virtual void inverse (const float* re, const float* im, float* output, bool scale) = 0;
    };

    static std::unique_ptr<FFTCalc> createEngine();

    FftImpl();
    virtual ~FftImpl() = default;

    void prepare (int size);
    void forward (const float* input);
    /** Forward, then the magnitude of bins 0 .. N/2 into `out`. */
    void magnitudes (const float* input, float* out);

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return numBins; }
    const float* getReal() const noexcept { return re.data(); }
    const float* getImag() const noexcept { return im.data(); }

private:
    std::unique_ptr<FFTCalc> engine;
    int size = 0, numBins = 0;
    std::vector<float> re, im;
};

} // namespace cmn

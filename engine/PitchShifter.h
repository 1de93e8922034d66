#pragma once

#include <cstdint>

// Phase-vocoder pitch shifter for the octaver: short-time Fourier analysis,
// bin frequencies estimated from phase differences, bins moved by the pitch
// factor, resynthesis with accumulated phases and overlap-add. Frames of 2048
// samples with 8-fold overlap; the shifted signal lags its input by 1792
// samples. All state lives in the object (about 360 KB), so instances are
// independent and nothing is allocated while processing.
class PitchShifter
{
public:
    PitchShifter() noexcept;

    // Stores the rate and clears the FIFOs, phases and accumulators. The FIFO
    // position is kept, so processing resumes in step with the old frame grid.
    void prepare (float sampleRate) noexcept;

    // Shifts numSamples samples of input by pitchShift (2.0 = octave up,
    // 0.5 = octave down) into output. input and output must not overlap.
    void process (float pitchShift, int numSamples, const float* input, float* output) noexcept;

    std::int64_t getLatency() const noexcept { return latency; }

    static constexpr int maxFrameSize = 8192;

private:
    void clearState() noexcept; // FIFOs, phases, accumulators, analysis arrays
    void processFrame (float pitchShift) noexcept;
    void analyse (float pitchShift) noexcept;
    void analyseBin (std::int64_t k, double magnitude, double phase) noexcept;
    void remap (float pitchShift) noexcept;
    void synthesise() noexcept;
    double advanceSynthesisPhase (std::int64_t k) noexcept;
    void overlapAdd() noexcept;
    void advanceFrame() noexcept; // hands out a hop and moves the FIFOs on

    bool frameIsSilent() const noexcept;
    bool accumulatorHoldsNoNegativeZero() const noexcept;
    void processSilentFrame (float pitchShift) noexcept;

    float inFifo[maxFrameSize];
    float outFifo[maxFrameSize];
    float fftWorkspace[2 * maxFrameSize];
    float lastPhase[maxFrameSize / 2 + 1];
    float sumPhase[maxFrameSize / 2 + 1];
    float outputAccumulator[2 * maxFrameSize];
    float analysisFrequency[maxFrameSize];
    float analysisMagnitude[maxFrameSize];
    float synthesisFrequency[maxFrameSize];
    float synthesisMagnitude[maxFrameSize];
    std::int64_t rover = 0;
    // +0 samples in a row at the end of the input FIFO (up to a frame): a
    // frame of them is silent without looking at it.
    std::int64_t quietInputs = maxFrameSize;
    // Silent frames in a row just before this one (up to a frame's worth of
    // hops). From the second on, the phases a silent frame starts from are
    // all +0, so its analysis, and its remapping by the same factor, are the
    // last one's; after a frame's worth, everything in the accumulator has
    // been shifted in since the last sound, all of it +0.
    int silentFramesInARow = 0;
    float remappedSilenceFactor = 0.0f; // the factor the held remapping of silence is for
    double frequencyPerBin;
    double expectedPhaseStep;
    std::int64_t latency;
    std::int64_t stepSize;
    std::int64_t halfFrameSize;
    std::int64_t frameSize;
    std::int64_t oversampling;
    float sampleRate;
};

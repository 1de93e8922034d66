// Several voices rendered side by side: voice l of a group is lane l of
// SSE2 registers (four lanes of floats, two registers of two doubles for the
// oscillators). Every lane goes through exactly the operations a voice's own
// renderNextBlock performs, in the same order and precision, so each voice's
// output is bit-identical; the voices' samples are added into the output in
// voice order, as rendering them one after the other does.
#include "SynthVoice.h"

#include "NoiseSequence.h"
#include "WaveFolder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>

namespace
{
// Floats per SSE2 register, so a group renders at most four voices; the oscillators' doubles need
// two registers of two lanes each.
constexpr int numLanes = 4;

// ------------------------------------------------------------ lane helpers

struct alignas (16) FloatLanes
{
    // Zero-initialised, so lanes past the group's last voice hold 0; the 16-byte alignment is what
    // _mm_load_ps and _mm_store_ps require.
    float v[numLanes] {};

    __m128 load() const noexcept { return _mm_load_ps (v); }
    void store (__m128 x) noexcept { _mm_store_ps (v, x); }
};

// Reads one lane, 0 to 3, by spilling the register to aligned memory; it is used only when handing
// state back, not per sample.
float laneOf (__m128 x, int lane) noexcept
{
    FloatLanes l;
    l.store (x);
    return l.v[lane];
}

// The double version, for lane 0 or 1 of an oscillator pair.
double laneOf (__m128d x, int lane) noexcept
{
    alignas (16) double d[2];
    _mm_store_pd (d, x);
    return d[lane];
}

// Bitwise blend: each mask lane must be all ones or all zeros, as the comparison intrinsics give;
// a mixed mask would splice the bits of both values.
__m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
}

// Only the sign bit of each double: andnot with it gives the magnitude, and with it gives the
// sign.
const __m128d signBitPd = _mm_castsi128_pd (_mm_set1_epi64x (static_cast<long long> (0x8000000000000000ull)));
// Every bit but the sign, so an and gives a float's absolute value.
const __m128 absMaskPs = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));

// std::trunc on both lanes. Values within the int range truncate through a
// conversion (keeping the sign of a zero result, as trunc does); anything
// else, a rare and harmless case, goes the scalar way.
__m128d truncate (__m128d x) noexcept
{
    const __m128d magnitude = _mm_andnot_pd (signBitPd, x);
    // Movemask gives 3 only when both magnitudes are below 2^31; a larger value, an infinity or a
    // NaN (whose comparison is false) sends both lanes through std::trunc instead.
    if (_mm_movemask_pd (_mm_cmplt_pd (magnitude, _mm_set1_pd (2147483648.0))) != 3)
    {
        alignas (16) double d[2];
        _mm_store_pd (d, x);
        d[0] = std::trunc (d[0]);
        d[1] = std::trunc (d[1]);
        return _mm_load_pd (d);
    }
    // The truncating conversion drops the fraction toward zero and converting back gives a double:
    // 3.7 gives 3.0, -2.9 gives -2.0.
    const __m128d whole = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (x));
    // For a nonzero result the sign is already x's, so the or changes nothing; for a zero result
    // it restores the sign: -0.4 converts to +0.0 and leaves as -0.0, as std::trunc (-0.4) does.
    return _mm_or_pd (whole, _mm_and_pd (x, signBitPd));
}

// ------------------------------------------------------------ building blocks

// Two lanes of PmOscillator.
struct OscillatorPair
{
    // Per-lane copies of each voice's PmOscillator fields; only phase changes while rendering.
    __m128d phase, inverseRate, pmScale;

    __m128d next (__m128d frequencyHz, __m128d pm) noexcept
    {
        const __m128d half = _mm_set1_pd (0.5);
        // The phase advances by frequency times inverseRate each sample: with inverseRate 1/48000,
        // 440 Hz adds about 0.00917.
        phase = _mm_add_pd (phase, _mm_mul_pd (frequencyHz, inverseRate));
        // Subtracting trunc (phase + 0.5) takes a phase that has reached 0.5 back by whole units:
        // 0.7 gives trunc (1.2) = 1, so -0.3.
        phase = _mm_sub_pd (phase, truncate (_mm_add_pd (phase, half)));
        // The scaled modulation is added to a copy and wrapped the same way, so it shifts this
        // sample without accumulating into the phase.
        __m128d x = _mm_add_pd (_mm_mul_pd (pm, pmScale), phase);
        x = _mm_sub_pd (x, truncate (_mm_add_pd (x, half)));
        return sine (x);
    }

    // A polynomial with zeros at x = 0 and |x| = 0.5: at x = 0.25 it gives 68.5949 · 0.25 ·
    // 0.482963 · (-0.25) · (-0.482963), about 1.0. The products run in this order because each
    // rounding counts for bit-identical output.
    static __m128d sine (__m128d x) noexcept
    {
        const __m128d a = _mm_andnot_pd (signBitPd, x);
        __m128d y = _mm_mul_pd (_mm_set1_pd (68.5949), x);
        y = _mm_mul_pd (y, _mm_add_pd (a, _mm_set1_pd (0.232963)));
        y = _mm_mul_pd (y, _mm_sub_pd (a, _mm_set1_pd (0.5)));
        return _mm_mul_pd (y, _mm_sub_pd (a, _mm_set1_pd (0.732963)));
    }
};

// Four lanes of PmOscillator, as two pairs.
struct Oscillators
{
    OscillatorPair low, high;

    __m128 next (__m128 frequencyHz, __m128d pmLow, __m128d pmHigh) noexcept
    {
        // Lanes 0 and 1 go to the low pair and lanes 2 and 3, moved down by movehl, to the high
        // pair; frequency is widened to double for the oscillator and the result narrowed back to
        // float.
        const __m128d lo = low.next (_mm_cvtps_pd (frequencyHz), pmLow);
        const __m128d hi = high.next (_mm_cvtps_pd (_mm_movehl_ps (frequencyHz, frequencyHz)), pmHigh);
        return _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi));
    }
};

// Four lanes of OnePoleLowpass; lanes outside `update` keep their state.
struct Lowpasses
{
    __m128 coefficient, state;

    __m128 process (__m128 x, __m128 update) noexcept
    {
        // z = (state - x) · coefficient + x, in exactly this operation order.
        __m128 z = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (state, x), coefficient), x);
        // Results within ±1e-8 are set to exactly 0; a NaN fails both comparisons and is kept.
        const __m128 tiny = _mm_and_ps (_mm_cmpge_ps (z, _mm_set1_ps (-1e-8f)), _mm_cmple_ps (z, _mm_set1_ps (1e-8f)));
        z = _mm_andnot_ps (tiny, z);
        // z is returned in every lane, but only lanes in the mask keep it as their new state.
        state = select (update, z, state);
        return z;
    }
};

// Four lanes of VoiceHighPass; lanes outside `update` keep their state.
struct HighPasses
{
    __m128 b0, b1, b2, a1, a2, s1, s2;

    __m128 process (__m128 x, __m128 update) noexcept
    {
        // Transposed direct form II biquad: y = b0·x + s1, then s1 = b1·x - a1·y + s2 and s2 =
        // b2·x - a2·y, with the new states kept only in masked lanes.
        const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), s1);
        const __m128 n1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), s2);
        const __m128 n2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
        s1 = select (update, n1, s1);
        s2 = select (update, n2, s2);
        return y;
    }
};

// juce::jlimit (0, 1, x): x < 0 ? 0 : (1 < x ? 1 : x).
__m128 limitToUnit (__m128 x) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f);
    // Example: 1.5 gives 1, and -0.2 passes this step but is zeroed by the next; a NaN fails both
    // comparisons and comes out unchanged.
    const __m128 upper = select (_mm_cmplt_ps (one, x), one, x);
    return _mm_andnot_ps (_mm_cmplt_ps (x, _mm_setzero_ps()), upper);
}

__m128 allLanes() noexcept
{
    // Every bit set: the update mask for filters whose state advances in every lane.
    return _mm_castsi128_ps (_mm_set1_epi32 (-1));
}
} // namespace

// ------------------------------------------------------------ the group

// Gathers the voices' state into lanes, renders, and hands each voice its
// state back when it ends or the block does.
class SynthVoice::Group
{
public:
    // renderTogether constructs it with 2 to 4 voices; unused slots are null and nothing reads
    // past numVoices.
    Group (SynthVoice* const* groupVoices, int count) noexcept : numVoices (count)
    {
        for (int l = 0; l < numLanes; ++l)
            voices[l] = l < count ? groupVoices[l] : nullptr;
        gather();
    }

    // The two channels are distinct memory, and no state lives in them.
    void render (float* __restrict left, float* __restrict right, int numSamples) noexcept;

private:
    template <typename Get>
    __m128 lanes (Get get) const noexcept
    {
        // Lanes past numVoices stay 0 from FloatLanes' initialiser.
        FloatLanes l;
        for (int i = 0; i < numVoices; ++i)
            l.v[i] = get (*voices[i]);
        return l.load();
    }

    template <typename Get>
    __m128d pairOf (int first, Get get) const noexcept
    {
        // first is 0 or 2; with three voices the pair at 2 gets voice 2 in lane 0 and 0 in lane 1.
        alignas (16) double d[2] = {};
        for (int i = 0; i < 2 && first + i < numVoices; ++i)
            d[i] = get (*voices[first + i]);
        return _mm_load_pd (d);
    }

    void gather() noexcept;
    void handBack (int lane) noexcept;
    void endLane (int lane) noexcept;

    SynthVoice* voices[numLanes];
    int numVoices;
    // Lane l still renders; cleared by endLane once its envelope goes idle.
    bool sounding[numLanes] {};

    // These stay scalar objects, one per voice, stepped one lane at a time in render.
    VibratoLfo lfo[numLanes];
    VoiceEnvelope envelope[numLanes];
    juce::SmoothedValue<float> foldMix[numLanes];
    // Each voice's noise seed, advanced here by NoiseSequence::next and written back with setSeed
    // in handBack.
    juce::int64 noiseSeed[numLanes] {};

    Oscillators modulator {}, carrier {};
    Lowpasses noiseFilter {}, foldPreFilter {};
    HighPasses folderHighPass {}, outputHighPass1 {}, outputHighPass2 {};
    // Per-voice parameters gathered once, so they stay fixed for the whole block.
    __m128 frequency {}, vibratoDepth {}, modulatorRatio {}, bendFactor {}, envelopeModulation {},
           timbreSquared {}, noiseAmount {}, gainLeft {}, gainRight {};
};

// Copies each voice's state and settings into the lanes before render; the voices' own state
// members go stale until handBack writes them.
void SynthVoice::Group::gather() noexcept
{
    for (int l = 0; l < numVoices; ++l)
    {
        auto& v = *voices[l];
        sounding[l] = true;
        lfo[l] = v.lfo;
        envelope[l] = v.envelope;
        foldMix[l] = v.foldMix;
        noiseSeed[l] = v.noise.getSeed();
    }

    // The pointer to member picks the modulator or the carrier, so one lambda gathers both; lanes
    // past numVoices get phase, rate and scale 0.
    auto oscillators = [this] (PmOscillator SynthVoice::*member)
    {
        Oscillators o;
        for (auto* pair : { &o.low, &o.high })
        {
            const int first = pair == &o.low ? 0 : 2;
            pair->phase = pairOf (first, [member] (SynthVoice& v) { return (v.*member).phase; });
            pair->inverseRate = pairOf (first, [member] (SynthVoice& v) { return (v.*member).inverseRate; });
            pair->pmScale = pairOf (first, [member] (SynthVoice& v) { return (v.*member).pmScale; });
        }
        return o;
    };
    modulator = oscillators (&SynthVoice::modulator);
    carrier = oscillators (&SynthVoice::carrier);

    auto lowpasses = [this] (OnePoleLowpass SynthVoice::*member)
    {
        return Lowpasses { lanes ([member] (SynthVoice& v) { return (v.*member).coefficient; }),
                           lanes ([member] (SynthVoice& v) { return (v.*member).state; }) };
    };
    noiseFilter = lowpasses (&SynthVoice::noiseFilter);
    foldPreFilter = lowpasses (&SynthVoice::foldPreFilter);

    auto highPasses = [this] (VoiceHighPass SynthVoice::*member)
    {
        return HighPasses { lanes ([member] (SynthVoice& v) { return (v.*member).b0; }),
                            lanes ([member] (SynthVoice& v) { return (v.*member).b1; }),
                            lanes ([member] (SynthVoice& v) { return (v.*member).b2; }),
                            lanes ([member] (SynthVoice& v) { return (v.*member).a1; }),
                            lanes ([member] (SynthVoice& v) { return (v.*member).a2; }),
                            lanes ([member] (SynthVoice& v) { return (v.*member).s1; }),
                            lanes ([member] (SynthVoice& v) { return (v.*member).s2; }) };
    };
    folderHighPass = highPasses (&SynthVoice::folderHighPass);
    outputHighPass1 = highPasses (&SynthVoice::outputHighPass1);
    outputHighPass2 = highPasses (&SynthVoice::outputHighPass2);

    frequency = lanes ([] (SynthVoice& v) { return v.frequency; });
    vibratoDepth = lanes ([] (SynthVoice& v) { return v.vibratoDepth; });
    modulatorRatio = lanes ([] (SynthVoice& v) { return v.modulatorRatio; });
    bendFactor = lanes ([] (SynthVoice& v) { return v.bendFactor; });
    envelopeModulation = lanes ([] (SynthVoice& v) { return v.envelopeModulation; });
    timbreSquared = lanes ([] (SynthVoice& v) { return v.timbreSquared; });
    noiseAmount = lanes ([] (SynthVoice& v) { return v.noiseAmount; });
    gainLeft = lanes ([] (SynthVoice& v) { return v.gainLeft; });
    gainRight = lanes ([] (SynthVoice& v) { return v.gainRight; });
}

// Writes back only what rendering changes: phases, filter states, LFO, envelope, fold mix and
// noise seed; coefficients and parameters are left as the voice has them.
void SynthVoice::Group::handBack (int l) noexcept
{
    auto& v = *voices[l];
    v.lfo = lfo[l];
    v.envelope = envelope[l];
    v.foldMix = foldMix[l];
    v.noise.setSeed (noiseSeed[l]);

    // Lane l lives in pair l / 2 at position l % 2: lane 3 is lane 1 of the high pair.
    const int pair = l / 2;
    const int lane = l % 2;
    auto oscillator = [pair, lane] (PmOscillator& o, const Oscillators& lanesOf)
    {
        const auto& p = pair == 0 ? lanesOf.low : lanesOf.high;
        o.phase = laneOf (p.phase, lane);
    };
    oscillator (v.modulator, modulator);
    oscillator (v.carrier, carrier);

    v.noiseFilter.state = laneOf (noiseFilter.state, l);
    v.foldPreFilter.state = laneOf (foldPreFilter.state, l);
    for (auto [filter, lanesOf] : { std::pair { &v.folderHighPass, &folderHighPass },
                                   std::pair { &v.outputHighPass1, &outputHighPass1 },
                                   std::pair { &v.outputHighPass2, &outputHighPass2 } })
    {
        filter->s1 = laneOf (lanesOf->s1, l);
        filter->s2 = laneOf (lanesOf->s2, l);
    }
}

// Clears sounding first so the lane is skipped from this sample on, hands the state back, then
// frees the voice if it still holds a note.
void SynthVoice::Group::endLane (int l) noexcept
{
    sounding[l] = false;
    handBack (l);

    if (voices[l]->isVoiceActive())
        voices[l]->clearCurrentNote();
}

void SynthVoice::Group::render (float* __restrict left, float* __restrict right, int numSamples) noexcept
{
    // vibratoDepth is fixed for the block, so it is spilled to memory once rather than per sample.
    FloatLanes depth, h, env, r, w;
    depth.store (vibratoDepth);
    FloatLanes yLeft, yRight, dry, folded;

    for (int i = 0; i < numSamples; ++i)
    {
        // Voices that have ended stop here, as a voice's own loop does.
        bool any = false;
        // Checked before each sample, as a voice whose envelope went idle produces nothing from
        // that sample on; once no lane sounds, render returns with every voice already handed
        // back.
        for (int l = 0; l < numVoices; ++l)
        {
            if (sounding[l] && envelope[l].isIdle())
                endLane (l);
            any = any || sounding[l];
        }
        if (! any)
            return;

        // The per-voice scalar parts; lanes of ended voices get zeros.
        for (int l = 0; l < numLanes; ++l)
        {
            // Ended lanes don't step their scalar generators; their zeros still flow through the
            // vector parts, whose results for those lanes are never added.
            if (l < numVoices && sounding[l])
            {
                // The product order (lfo · 3.3) · depth is kept for identical rounding.
                h.v[l] = lfo[l].next() * 3.3f * depth.v[l];
                env.v[l] = envelope[l].getNextSample();
                r.v[l] = NoiseSequence::next (noiseSeed[l]);
                w.v[l] = foldMix[l].getNextValue();
            }
            else
            {
                h.v[l] = env.v[l] = r.v[l] = w.v[l] = 0.0f;
            }
        }

        const __m128 hv = h.load();
        const __m128 e = env.load();
        // Vibrato in Hz: frequency × h × 0.1, multiplied in that order.
        const __m128 vibratoHz = _mm_mul_ps (_mm_mul_ps (frequency, hv), _mm_set1_ps (0.1f));

        // The float 0.9f widened to double, which differs in its low bits from the double constant
        // 0.9.
        const __m128d modulatorPm = _mm_set1_pd (static_cast<double> (0.9f));
        // The modulator runs at ratio × frequency × bend, multiplied in that order.
        const __m128 m = modulator.next (_mm_mul_ps (_mm_mul_ps (modulatorRatio, frequency), bendFactor), modulatorPm, modulatorPm);
        const __m128 envelopeDrive = _mm_mul_ps (envelopeModulation, e);
        // Modulation index: (envelopeDrive + timbre²) × modulator output, clamped to [0, 1]: drive
        // 0.5 and timbre² 0.25 with m = 0.8 give 0.6, while a negative product gives 0.
        const __m128 index = limitToUnit (_mm_mul_ps (_mm_add_ps (envelopeDrive, timbreSquared), m));

        const __m128 one = _mm_set1_ps (1.0f);
        // Noise: noiseAmount - noiseAmount·h, times r, then raised by index² + 1 and by
        // envelopeDrive + 1; the noise filter advances in every lane.
        __m128 n = _mm_mul_ps (_mm_sub_ps (noiseAmount, _mm_mul_ps (noiseAmount, hv)), r.load());
        n = _mm_mul_ps (n, _mm_add_ps (_mm_mul_ps (index, index), one));
        n = _mm_mul_ps (n, _mm_add_ps (envelopeDrive, one));
        const __m128 nf = noiseFilter.process (n, allLanes());

        // The carrier's phase modulation is filtered noise plus index, widened to double per pair;
        // its frequency is bend × frequency plus the vibrato.
        const __m128 pm = _mm_add_ps (nf, index);
        const __m128 c = carrier.next (_mm_add_ps (_mm_mul_ps (bendFactor, frequency), vibratoHz),
                                       _mm_cvtps_pd (pm), _mm_cvtps_pd (_mm_movehl_ps (pm, pm)));
        __m128 s = _mm_mul_ps (e, c);

        const __m128 foldOn = _mm_cmpgt_ps (w.load(), _mm_setzero_ps());
        // The folder is skipped when no lane's mix is above 0, and its filters advance only in
        // lanes where it is, so a lane's folder filters hold still while its mix is 0.
        if (_mm_movemask_ps (foldOn) != 0)
        {
            const __m128 lp = foldPreFilter.process (s, foldOn);
            // y = (timbre² + 0.6) · pre-filtered sample, t = 8y⁴ - 8y² + 1 (the Chebyshev
            // polynomial T4), and k = (|t + 1| - |t - 1|) / 2, which clamps t to [-1, 1]: t = 1.5
            // gives (2.5 - 0.5) / 2 = 1, t = 0.3 gives 0.3.
            const __m128 y = _mm_mul_ps (_mm_add_ps (timbreSquared, _mm_set1_ps (0.6f)), lp);
            const __m128 y2 = _mm_mul_ps (y, y);
            const __m128 eight = _mm_mul_ps (y2, _mm_set1_ps (8.0f));
            const __m128 t = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (y2, eight), eight), one);
            const __m128 k = _mm_mul_ps (_mm_sub_ps (_mm_and_ps (_mm_add_ps (t, one), absMaskPs),
                                                     _mm_and_ps (_mm_sub_ps (t, one), absMaskPs)),
                                         _mm_set1_ps (0.5f));
            // The folded signal is half of s - k, high-passed in folding lanes only; the crossfade
            // with the dry sample is scalar, for each lane whose mix is above 0.
            folded.store (folderHighPass.process (_mm_mul_ps (_mm_sub_ps (s, k), _mm_set1_ps (0.5f)), foldOn));
            dry.store (s);
            for (int l = 0; l < numVoices; ++l)
                if (w.v[l] > 0.0f)
                    dry.v[l] = WaveFolder::mixIn (dry.v[l], folded.v[l], w.v[l]);
            s = dry.load();
        }

        // Two high passes in series, every lane updating.
        const __m128 y = outputHighPass2.process (outputHighPass1.process (s, allLanes()), allLanes());
        yLeft.store (_mm_mul_ps (y, gainLeft));
        yRight.store (_mm_mul_ps (y, gainRight));

        // The voices' samples are added one after the other, in voice order;
        // the sums are kept in registers until all are in.
        float sumLeft = left[i];
        float sumRight = right[i];
        // Ended lanes are skipped rather than added, as their filters still carry output.
        for (int l = 0; l < numVoices; ++l)
        {
            if (sounding[l])
            {
                sumLeft += yLeft.v[l];
                sumRight += yRight.v[l];
            }
        }
        left[i] = sumLeft;
        right[i] = sumRight;
    }

    // Voices that sounded to the end of the block get their state back here; ended ones got it in
    // endLane.
    for (int l = 0; l < numVoices; ++l)
        if (sounding[l])
            handBack (l);
}
#endif

namespace
{
// Shared by every instance; relaxed order is enough, as only this flag's own value is read and
// nothing else is published through it.
std::atomic<bool> eightTogetherAllowed { true };
}

void SynthVoice::allowEightTogether (bool allowed) noexcept
{
    eightTogetherAllowed.store (allowed, std::memory_order_relaxed);
}

void SynthVoice::renderTogether (SynthVoice* const* voices, int count, juce::AudioBuffer<float>& output,
                                 int startSample, int numSamples)
{
    // With no voice sounding the output is not touched, so it keeps its
    // mark as clear and the gain and the clip that follow can skip it.
    if (count <= 0)
        return;

#if defined(__SSE2__) || defined(_M_X64)
    // Channels 0 and 1 must exist in the output.
    float* const left = output.getWritePointer (0, startSample);
    float* const right = output.getWritePointer (1, startSample);

   #if VELMORA_WIDE_VOICES
    // Groups of eight while at least two voices remain: 19 voices go 8 and 8, leaving 3 for the
    // four-lane loop; 9 go 8 and leave one.
    if (eightTogetherAllowed.load (std::memory_order_relaxed) && canRenderEightTogether())
    {
        while (count > 1)
        {
            const int n = std::min (count, 8);
            renderEightTogether (voices, n, left, right, numSamples);
            voices += n;
            count -= n;
        }
    }
   #endif

    // Groups of up to four, each of at least two voices: 6 go 4 then 2, while 5 go 4 and leave
    // one.
    while (count > 1)
    {
        const int n = std::min (count, numLanes);
        Group (voices, n).render (left, right, numSamples);
        voices += n;
        count -= n;
    }
#endif
    // A single voice left over, or every voice where SSE2 isn't available, renders on its own.
    for (int i = 0; i < count; ++i)
        voices[i]->renderNextBlock (output, startSample, numSamples);
}

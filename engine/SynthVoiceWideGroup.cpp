// Eight voices rendered side by side in AVX2 registers, for processors that
// have them: voice l of a group is lane l of 256-bit registers (eight lanes
// of floats, two registers of four doubles for the oscillators). As in the
// four-lane group, every lane goes through exactly the operations a voice's
// own renderNextBlock performs, in the same order and precision, so each
// voice's output is bit-identical, and the voices' samples are added into
// the output in voice order. Here the vibrato, the envelope and the noise
// generator run in the lanes as well.
//
// No fused multiply-add is asked for (AVX2 alone does not bring it), so the
// roundings are those of the plain code.
#include "SynthVoice.h"

#include "NoiseSequence.h"
#include "WaveFolder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#if VELMORA_WIDE_VOICES
 #include <immintrin.h>

// The vector types only ever pass between functions of this file built for
// AVX2, so the calling convention GCC warns about never comes into play.
 #pragma GCC diagnostic ignored "-Wpsabi"
 #pragma GCC push_options
 #pragma GCC target ("avx2")

namespace
{
// Floats per 256-bit register: a wide group holds up to eight voices, and each oscillator set
// needs two registers of four doubles.
constexpr int wideLanes = 8;

struct alignas (32) WideFloats
{
    // Zero-initialised, so unfilled lanes read 0; the 32-byte alignment is what the aligned
    // 256-bit loads and stores require.
    float v[wideLanes] {};

    __m256 load() const noexcept { return _mm256_load_ps (v); }
    void store (__m256 x) noexcept { _mm256_store_ps (v, x); }
};

struct alignas (32) WideInts
{
    // The same for 32-bit integers: LFO counters and envelope states.
    int v[wideLanes] {};

    __m256i load() const noexcept { return _mm256_load_si256 (reinterpret_cast<const __m256i*> (v)); }
    void store (__m256i x) noexcept { _mm256_store_si256 (reinterpret_cast<__m256i*> (v), x); }
};

struct alignas (32) WideDoubles
{
    // Eight doubles, low() giving lanes 0 to 3 and high() lanes 4 to 7, matching the two
    // oscillator quads.
    double v[wideLanes] {};

    __m256d low() const noexcept { return _mm256_load_pd (v); }
    __m256d high() const noexcept { return _mm256_load_pd (v + 4); }
    void store (__m256d lo, __m256d hi) noexcept
    {
        _mm256_store_pd (v, lo);
        _mm256_store_pd (v + 4, hi);
    }
};

struct alignas (32) WideSeeds
{
    // One 64-bit noise seed per voice, split the same way as the doubles.
    long long v[wideLanes] {};

    __m256i low() const noexcept { return _mm256_load_si256 (reinterpret_cast<const __m256i*> (v)); }
    __m256i high() const noexcept { return _mm256_load_si256 (reinterpret_cast<const __m256i*> (v + 4)); }
    void store (__m256i lo, __m256i hi) noexcept
    {
        _mm256_store_si256 (reinterpret_cast<__m256i*> (v), lo);
        _mm256_store_si256 (reinterpret_cast<__m256i*> (v + 4), hi);
    }
};

inline __m256 select (__m256 mask, __m256 ifTrue, __m256 ifFalse) noexcept
{
    // blendv takes ifTrue where the lane's top bit is set; comparison masks set every bit, so the
    // sign bit decides.
    return _mm256_blendv_ps (ifFalse, ifTrue, mask);
}

inline __m256i select (__m256i mask, __m256i ifTrue, __m256i ifFalse) noexcept
{
    // The byte blend chooses byte by byte on each byte's top bit, so mask lanes must be all ones
    // or all zeros throughout, as integer comparisons give.
    return _mm256_blendv_epi8 (ifFalse, ifTrue, mask);
}

inline __m256 absolute (__m256 x) noexcept
{
    // Clears the sign bit: -2.5 gives 2.5.
    return _mm256_and_ps (x, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff)));
}

// x within [-limit, limit], as the scalar filters test it.
inline __m256 within (__m256 x, float limit) noexcept
{
    // Ordered comparisons, so a NaN is never within and is left unchanged by the flushes that use
    // this.
    return _mm256_and_ps (_mm256_cmp_ps (x, _mm256_set1_ps (-limit), _CMP_GE_OQ),
                          _mm256_cmp_ps (x, _mm256_set1_ps (limit), _CMP_LE_OQ));
}

// std::trunc, exactly (sign of a zero result included).
inline __m256d truncate (__m256d x) noexcept
{
    // Rounding toward zero works for any magnitude, so unlike the SSE2 version no scalar fallback
    // is needed.
    return _mm256_round_pd (x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// Adds the voices of eight samples (a row per sample, a lane per voice)
// into the output, voice after voice: turned so that a register holds one
// voice's eight samples, the additions are those of adding each sample's
// voices one by one, in the same order.
inline void addInVoiceOrder (float* out, const __m256* rows) noexcept
{
    // An 8 × 8 transpose: the unpacks interleave pairs of rows, the shuffles gather four rows, and
    // each 128-bit permute joins two halves, so u0 with u4 (0x20) holds voice 0's eight samples,
    // u1 with u5 voice 1, and so on to u3 with u7 (0x31) for voice 7.
    const __m256 t0 = _mm256_unpacklo_ps (rows[0], rows[1]), t1 = _mm256_unpackhi_ps (rows[0], rows[1]);
    const __m256 t2 = _mm256_unpacklo_ps (rows[2], rows[3]), t3 = _mm256_unpackhi_ps (rows[2], rows[3]);
    const __m256 t4 = _mm256_unpacklo_ps (rows[4], rows[5]), t5 = _mm256_unpackhi_ps (rows[4], rows[5]);
    const __m256 t6 = _mm256_unpacklo_ps (rows[6], rows[7]), t7 = _mm256_unpackhi_ps (rows[6], rows[7]);
    const __m256 u0 = _mm256_shuffle_ps (t0, t2, 0x44), u1 = _mm256_shuffle_ps (t0, t2, 0xee);
    const __m256 u2 = _mm256_shuffle_ps (t1, t3, 0x44), u3 = _mm256_shuffle_ps (t1, t3, 0xee);
    const __m256 u4 = _mm256_shuffle_ps (t4, t6, 0x44), u5 = _mm256_shuffle_ps (t4, t6, 0xee);
    const __m256 u6 = _mm256_shuffle_ps (t5, t7, 0x44), u7 = _mm256_shuffle_ps (t5, t7, 0xee);

    // Unaligned, because the eight samples start wherever the block has reached.
    __m256 sum = _mm256_loadu_ps (out);
    // Voice 0 is added first and voice 7 last, each addition rounding as a single scalar addition
    // would.
    sum = _mm256_add_ps (sum, _mm256_permute2f128_ps (u0, u4, 0x20));
    sum = _mm256_add_ps (sum, _mm256_permute2f128_ps (u1, u5, 0x20));
    sum = _mm256_add_ps (sum, _mm256_permute2f128_ps (u2, u6, 0x20));
    sum = _mm256_add_ps (sum, _mm256_permute2f128_ps (u3, u7, 0x20));
    sum = _mm256_add_ps (sum, _mm256_permute2f128_ps (u0, u4, 0x31));
    sum = _mm256_add_ps (sum, _mm256_permute2f128_ps (u1, u5, 0x31));
    sum = _mm256_add_ps (sum, _mm256_permute2f128_ps (u2, u6, 0x31));
    sum = _mm256_add_ps (sum, _mm256_permute2f128_ps (u3, u7, 0x31));
    _mm256_storeu_ps (out, sum);
}

// The same for fewer than eight samples, one after the other.
inline void addInVoiceOrder (float* out, const __m256* rows, int count) noexcept
{
    // Each sample's eight lanes go onto out[k] in lane order, empty lanes included; their -0
    // leaves the sum unchanged.
    for (int k = 0; k < count; ++k)
    {
        WideFloats row;
        row.store (rows[k]);
        float sum = out[k];
        for (float y : row.v)
            sum += y;
        out[k] = sum;
    }
}

// ------------------------------------------------------------ building blocks

// Four lanes of PmOscillator.
struct OscillatorQuad
{
    // As in the four-lane version: fields copied from each voice's PmOscillator, of which only
    // phase changes while rendering.
    __m256d phase, inverseRate, pmScale;

    __m256d next (__m256d frequencyHz, __m256d pm) noexcept
    {
        const __m256d half = _mm256_set1_pd (0.5);
        // The same advance and wrap as the two-lane pair: a phase that reaches 0.7 becomes -0.3.
        phase = _mm256_add_pd (phase, _mm256_mul_pd (frequencyHz, inverseRate));
        phase = _mm256_sub_pd (phase, truncate (_mm256_add_pd (phase, half)));
        __m256d x = _mm256_add_pd (_mm256_mul_pd (pm, pmScale), phase);
        x = _mm256_sub_pd (x, truncate (_mm256_add_pd (x, half)));
        return sine (x);
    }

    static __m256d sine (__m256d x) noexcept
    {
        // Andnot with -0.0, whose only set bit is the sign, gives |x|.
        const __m256d a = _mm256_andnot_pd (_mm256_set1_pd (-0.0), x);
        // The same product order as the two-lane version; x = 0.25 gives about 1.0.
        __m256d y = _mm256_mul_pd (_mm256_set1_pd (68.5949), x);
        y = _mm256_mul_pd (y, _mm256_add_pd (a, _mm256_set1_pd (0.232963)));
        y = _mm256_mul_pd (y, _mm256_sub_pd (a, _mm256_set1_pd (0.5)));
        return _mm256_mul_pd (y, _mm256_sub_pd (a, _mm256_set1_pd (0.732963)));
    }
};

// Eight lanes of PmOscillator, as two quads.
struct WideOscillators
{
    OscillatorQuad low, high;

    __m256 next (__m256 frequencyHz, __m256d pmLow, __m256d pmHigh) noexcept
    {
        // Lanes 0 to 3 are the low half of the float register and lanes 4 to 7 the high;
        // _mm256_set_m128 takes its high half first.
        const __m256d lo = low.next (_mm256_cvtps_pd (_mm256_castps256_ps128 (frequencyHz)), pmLow);
        const __m256d hi = high.next (_mm256_cvtps_pd (_mm256_extractf128_ps (frequencyHz, 1)), pmHigh);
        return _mm256_set_m128 (_mm256_cvtpd_ps (hi), _mm256_cvtpd_ps (lo));
    }
};

// Eight lanes of OnePoleLowpass; lanes outside `update` keep their state.
struct WideLowpasses
{
    __m256 coefficient, state;

    __m256 process (__m256 x, __m256 update) noexcept
    {
        // z = (state - x) · coefficient + x, results within ±1e-8 set to 0, and the state kept
        // only where update is set.
        __m256 z = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (state, x), coefficient), x);
        z = _mm256_andnot_ps (within (z, 1e-8f), z);
        state = select (update, z, state);
        return z;
    }

    // The all-lanes form: the same result as the masked one with every lane updating, without the
    // blend.
    __m256 process (__m256 x) noexcept
    {
        __m256 z = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (state, x), coefficient), x);
        state = _mm256_andnot_ps (within (z, 1e-8f), z);
        return state;
    }
};

// Eight lanes of VoiceHighPass; lanes outside `update` keep their state.
struct WideHighPasses
{
    __m256 b0, b1, b2, a1, a2, s1, s2;

    __m256 process (__m256 x, __m256 update) noexcept
    {
        // Transposed direct form II biquad as in the four-lane version, with the new states kept
        // only in masked lanes.
        const __m256 y = _mm256_add_ps (_mm256_mul_ps (b0, x), s1);
        const __m256 n1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (b1, x), _mm256_mul_ps (a1, y)), s2);
        const __m256 n2 = _mm256_sub_ps (_mm256_mul_ps (b2, x), _mm256_mul_ps (a2, y));
        s1 = select (update, n1, s1);
        s2 = select (update, n2, s2);
        return y;
    }

    // The all-lanes form, writing the states directly.
    __m256 process (__m256 x) noexcept
    {
        const __m256 y = _mm256_add_ps (_mm256_mul_ps (b0, x), s1);
        s1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (b1, x), _mm256_mul_ps (a1, y)), s2);
        s2 = _mm256_sub_ps (_mm256_mul_ps (b2, x), _mm256_mul_ps (a2, y));
        return y;
    }
};

// Eight lanes of VibratoLfo.
struct WideLfos
{
    // value is the smoothed output, coefficient the per-sample step factor, counter the position
    // within a period of 2 × halfPeriod samples.
    __m256 value, coefficient;
    __m256i counter, halfPeriod;

    __m256 next() noexcept
    {
        const __m256i one = _mm256_set1_epi32 (1);
        const __m256i old = counter;
        const __m256i period = _mm256_add_epi32 (halfPeriod, halfPeriod);
        // wraps is set where old ≥ period (period > old is false), and the period is then
        // subtracted before the step: with halfPeriod 100, 199 steps to 200 and 200 steps to 1.
        const __m256i wraps = _mm256_andnot_si256 (_mm256_cmpgt_epi32 (period, old), _mm256_set1_epi32 (-1));
        counter = _mm256_add_epi32 (_mm256_sub_epi32 (old, _mm256_and_si256 (wraps, period)), one);

        // Rising while counter < halfPeriod: with halfPeriod 100, counters 1 to 99 aim at +1 and
        // 100 to 200 at -1, so value follows a square wave through a one-pole smoother.
        const __m256 rising = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (halfPeriod, counter));
        const __m256 target = select (rising, _mm256_set1_ps (1.0f), _mm256_set1_ps (-1.0f));
        const __m256 v = _mm256_add_ps (value, _mm256_mul_ps (_mm256_sub_ps (target, value), coefficient));
        // value moves the fraction coefficient toward the target; results this close to 0 are set
        // to 0.
        value = _mm256_andnot_ps (_mm256_cmp_ps (absolute (v), _mm256_set1_ps (1.17549435e-29f), _CMP_LE_OQ), v);
        return value;
    }
};

// Eight lanes of VoiceEnvelope's per-sample stage machine.
struct WideEnvelopes
{
    // Stage rates, offsets, sustain and velocity gain are copied from each voice's VoiceEnvelope
    // and stay fixed; only level and state change.
    __m256 level, attackRate, decayCoefficient, decayOffset, sustainLevel, releaseCoefficient, releaseOffset,
           velocityGain;
    __m256i state;

    __m256 next() noexcept
    {
        // Every lane computes the next level of all three moving stages; its state then picks one,
        // so each lane runs its own stage without branches.
        const __m256 zero = _mm256_setzero_ps();
        const __m256 one = _mm256_set1_ps (1.0f);
        const __m256 floor = _mm256_set1_ps (4e-5f);
        auto isState = [this] (int s) { return _mm256_castsi256_ps (_mm256_cmpeq_epi32 (state, _mm256_set1_epi32 (s))); };
        auto stateOf = [] (__m256 mask, int s) { return _mm256_and_si256 (_mm256_castps_si256 (mask), _mm256_set1_epi32 (s)); };

        // Attack: linear, to 1, then the decay.
        const __m256 attack = _mm256_add_ps (level, attackRate);
        // Example: attackRate 0.25 from level 0 gives 0.25, 0.5, 0.75, then 1.0, which ends the
        // attack with level 1 and state decay.
        const __m256 attackEnds = _mm256_cmp_ps (attack, one, _CMP_GE_OQ);

        // Decay: to the sustain level, or to silence where that is 0.
        const __m256 decay = _mm256_add_ps (_mm256_mul_ps (level, decayCoefficient), decayOffset);
        // A lane moves to sustain when its sustain level is above 0 and the decay has come down to
        // it; on that sample level takes the decay value, from the next the sustain level.
        const __m256 sustains = _mm256_and_ps (_mm256_cmp_ps (sustainLevel, zero, _CMP_GT_OQ),
                                               _mm256_cmp_ps (decay, sustainLevel, _CMP_LE_OQ));
        // Otherwise a decay at or below 4e-5 ends the note with level 0 and state idle, so a
        // sustain of 0 decays to silence.
        const __m256 decayEnds = _mm256_andnot_ps (sustains, _mm256_cmp_ps (decay, floor, _CMP_LE_OQ));

        // Release: to silence.
        const __m256 release = _mm256_add_ps (_mm256_mul_ps (level, releaseCoefficient), releaseOffset);
        // Release ends the same way at or below 4e-5.
        const __m256 releaseEnds = _mm256_cmp_ps (release, floor, _CMP_LE_OQ);

        const __m256 inAttack = isState (VoiceEnvelope::attackState);
        const __m256 inDecay = isState (VoiceEnvelope::decayState);
        const __m256 inSustain = isState (VoiceEnvelope::sustainState);
        const __m256 inRelease = isState (VoiceEnvelope::releaseState);

        // Starting from zero, lanes in idle or any other state get level 0.
        __m256 updated = zero;
        updated = select (inAttack, select (attackEnds, one, attack), updated);
        updated = select (inDecay, _mm256_andnot_ps (decayEnds, decay), updated);
        updated = select (inSustain, sustainLevel, updated);
        updated = select (inRelease, _mm256_andnot_ps (releaseEnds, release), updated);
        level = updated;

        const __m256 toDecay = _mm256_and_ps (inAttack, attackEnds);
        const __m256 toSustain = _mm256_and_ps (inDecay, sustains);
        const __m256 toIdle = _mm256_or_ps (_mm256_and_ps (inDecay, decayEnds), _mm256_and_ps (inRelease, releaseEnds));
        const __m256 changes = _mm256_or_ps (toDecay, _mm256_or_ps (toSustain, toIdle));
        // Each lane is in one state, so at most one of the three masks is set and or-ing the
        // masked state values gives its new state; lanes with no change keep theirs.
        const __m256i changed = _mm256_or_si256 (stateOf (toDecay, VoiceEnvelope::decayState),
                                                 _mm256_or_si256 (stateOf (toSustain, VoiceEnvelope::sustainState),
                                                                  stateOf (toIdle, VoiceEnvelope::idleState)));
        state = select (_mm256_castps_si256 (changes), changed, state);

        // The output is the level just stored, times velocityGain.
        return _mm256_mul_ps (level, velocityGain);
    }

    __m256 idle() const noexcept
    {
        // Lanes past numVoices start as idle (gather fills them so), so callers combine this with
        // the sounding mask.
        return _mm256_castsi256_ps (_mm256_cmpeq_epi32 (state, _mm256_set1_epi32 (VoiceEnvelope::idleState)));
    }
};

// Eight juce::Random generators stepped together (see NoiseSequence): the
// 48-bit product is formed from 32-bit halves, as AVX2 has no 64-bit
// multiply.
struct WideNoise
{
    __m256i low, high; // lanes 0-3 and 4-7, one seed per 64 bits

    static __m256i step (__m256i seed) noexcept
    {
        constexpr auto multiplier = NoiseSequence::multiplier;
        const __m256i multiplierLow = _mm256_set1_epi64x (static_cast<long long> (multiplier & 0xffffffffu));
        const __m256i multiplierHigh = _mm256_set1_epi64x (static_cast<long long> (multiplier >> 32));

        // The low 64 bits of seed × multiplier: the low halves multiplied in full, plus the two
        // cross products shifted up by 32; the high × high product only reaches bits 64 and up, so
        // it is left out.
        const __m256i lowProduct = _mm256_mul_epu32 (seed, multiplierLow);
        const __m256i cross = _mm256_add_epi64 (_mm256_mul_epu32 (_mm256_srli_epi64 (seed, 32), multiplierLow),
                                                _mm256_mul_epu32 (seed, multiplierHigh));
        const __m256i product = _mm256_add_epi64 (lowProduct, _mm256_slli_epi64 (cross, 32));
        // Then the increment is added and the result masked to seedMask, with the constants
        // NoiseSequence defines.
        const __m256i next = _mm256_add_epi64 (product, _mm256_set1_epi64x (static_cast<long long> (NoiseSequence::increment)));
        return _mm256_and_si256 (next, _mm256_set1_epi64x (static_cast<long long> (NoiseSequence::seedMask)));
    }

    // The next value of every lane's nextFloat.
    __m256 next() noexcept
    {
        low = step (low);
        high = step (high);

        // Bits 16 to 47 of each seed, gathered into eight 32-bit lanes.
        const __m256i gather = _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7);
        // Shifting each seed right by 16 leaves bits 16 to 47 in its low 32 bits; the permute
        // gathers those even dwords into each register's low 128 bits, and the 0x20 permute joins
        // the two, voices 0 to 3 then 4 to 7.
        const __m256i lo = _mm256_permutevar8x32_epi32 (_mm256_srli_epi64 (low, 16), gather);
        const __m256i hi = _mm256_permutevar8x32_epi32 (_mm256_srli_epi64 (high, 16), gather);
        const __m256i bits = _mm256_permute2x128_si256 (lo, hi, 0x20);

        // The unsigned value to float, rounded once: its two 16-bit halves
        // convert exactly, and their exact sum is rounded by the addition.
        const __m256 upper = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_srli_epi32 (bits, 16)), _mm256_set1_ps (65536.0f));
        const __m256 lower = _mm256_cvtepi32_ps (_mm256_and_si256 (bits, _mm256_set1_epi32 (0xffff)));
        // Multiplying by 2^-32 is exact, so the sum's rounding is the only one.
        const __m256 value = _mm256_mul_ps (_mm256_add_ps (upper, lower), _mm256_set1_ps (1.0f / 4294967296.0f));

        const __m256 one = _mm256_set1_ps (1.0f);
        // Rounding can reach exactly 1.0 for bits close to 2^32; such a value becomes 1 - epsilon,
        // keeping the result below 1.
        return select (_mm256_cmp_ps (value, one, _CMP_EQ_OQ), _mm256_set1_ps (1.0f - std::numeric_limits<float>::epsilon()), value);
    }
};
} // namespace

// ------------------------------------------------------------ the group

class SynthVoice::WideGroup
{
public:
    // renderEightTogether is given 2 to 8 voices; unused slots are null.
    WideGroup (SynthVoice* const* groupVoices, int count) noexcept : numVoices (count)
    {
        for (int l = 0; l < wideLanes; ++l)
            voices[l] = l < count ? groupVoices[l] : nullptr;
        gather();
    }

    // The two channels are distinct memory, and no state lives in them.
    void render (float* __restrict left, float* __restrict right, int numSamples) noexcept;

private:
    template <typename Type, typename Get>
    void fill (Type* lanes, Get get) const noexcept
    {
        // Writes only lanes 0 to numVoices - 1; the rest keep what the destination held, 0 in the
        // wide structs or idleState for the envelope states.
        for (int l = 0; l < numVoices; ++l)
            lanes[l] = get (*voices[l]);
    }

    template <typename Get>
    __m256 floats (Get get) const noexcept
    {
        WideFloats w;
        fill (w.v, get);
        return w.load();
    }

    template <typename Get>
    __m256i ints (Get get) const noexcept
    {
        WideInts w;
        fill (w.v, get);
        return w.load();
    }

    void gather() noexcept;
    void handBack (int lane) noexcept;
    void endLanes (int mask) noexcept;
    __m256 nextFoldMix() noexcept;

    SynthVoice* voices[wideLanes];
    int numVoices;
    // Bit l set while lane l renders; sounding holds the same set as a lane mask, both rebuilt in
    // endLanes.
    int soundingBits = 0;

    juce::SmoothedValue<float> foldMix[wideLanes];
    // True while any voice's fold mix is still smoothing; steadyFoldMix holds the values once none
    // is.
    bool foldMixMoving = false;
    __m256 steadyFoldMix {};

    WideLfos lfo {};
    WideEnvelopes envelope {};
    WideNoise noise {};
    WideOscillators modulator {}, carrier {};
    WideLowpasses noiseFilter {}, foldPreFilter {};
    WideHighPasses folderHighPass {}, outputHighPass1 {}, outputHighPass2 {};
    __m256 frequency {}, vibratoDepth {}, modulatorRatio {}, bendFactor {}, envelopeModulation {},
           timbreSquared {}, noiseAmount {}, gainLeft {}, gainRight {}, sounding {};
};

void SynthVoice::WideGroup::gather() noexcept
{
    // The low numVoices bits: 3 voices give 0b111.
    soundingBits = (1 << numVoices) - 1;
    WideInts soundingLanes;
    for (int l = 0; l < numVoices; ++l)
    {
        soundingLanes.v[l] = -1;
        foldMix[l] = voices[l]->foldMix;
        // One voice still smoothing sends nextFoldMix down its per-lane path.
        foldMixMoving = foldMixMoving || foldMix[l].isSmoothing();
    }
    sounding = _mm256_castsi256_ps (soundingLanes.load());

    WideFloats steady;
    // Current values, used as they are while no mix moves.
    fill (steady.v, [] (SynthVoice& v) { return v.foldMix.getCurrentValue(); });
    steadyFoldMix = steady.load();

    // One lambda gathers the modulator and the carrier through the pointer to member, filling
    // eight doubles and splitting them into the two quads.
    auto oscillators = [this] (PmOscillator SynthVoice::*member)
    {
        WideDoubles phase, inverseRate, pmScale;
        fill (phase.v, [member] (SynthVoice& v) { return (v.*member).phase; });
        fill (inverseRate.v, [member] (SynthVoice& v) { return (v.*member).inverseRate; });
        fill (pmScale.v, [member] (SynthVoice& v) { return (v.*member).pmScale; });
        return WideOscillators { { phase.low(), inverseRate.low(), pmScale.low() },
                                 { phase.high(), inverseRate.high(), pmScale.high() } };
    };
    modulator = oscillators (&SynthVoice::modulator);
    carrier = oscillators (&SynthVoice::carrier);

    auto lowpasses = [this] (OnePoleLowpass SynthVoice::*member)
    {
        return WideLowpasses { floats ([member] (SynthVoice& v) { return (v.*member).coefficient; }),
                               floats ([member] (SynthVoice& v) { return (v.*member).state; }) };
    };
    noiseFilter = lowpasses (&SynthVoice::noiseFilter);
    foldPreFilter = lowpasses (&SynthVoice::foldPreFilter);

    auto highPasses = [this] (VoiceHighPass SynthVoice::*member)
    {
        return WideHighPasses { floats ([member] (SynthVoice& v) { return (v.*member).b0; }),
                                floats ([member] (SynthVoice& v) { return (v.*member).b1; }),
                                floats ([member] (SynthVoice& v) { return (v.*member).b2; }),
                                floats ([member] (SynthVoice& v) { return (v.*member).a1; }),
                                floats ([member] (SynthVoice& v) { return (v.*member).a2; }),
                                floats ([member] (SynthVoice& v) { return (v.*member).s1; }),
                                floats ([member] (SynthVoice& v) { return (v.*member).s2; }) };
    };
    folderHighPass = highPasses (&SynthVoice::folderHighPass);
    outputHighPass1 = highPasses (&SynthVoice::outputHighPass1);
    outputHighPass2 = highPasses (&SynthVoice::outputHighPass2);

    // The LFO's step factor is the same float expression its own next()
    // forms on every sample.
    lfo.value = floats ([] (SynthVoice& v) { return v.lfo.value; });
    lfo.coefficient = floats ([] (SynthVoice& v) { return (0.1f * v.lfo.rate) * (v.lfo.twoPi * v.lfo.inverse); });
    lfo.counter = ints ([] (SynthVoice& v) { return v.lfo.counter; });
    lfo.halfPeriod = ints ([] (SynthVoice& v) { return v.lfo.halfPeriod; });

    envelope.level = floats ([] (SynthVoice& v) { return v.envelope.level; });
    envelope.attackRate = floats ([] (SynthVoice& v) { return v.envelope.attackRate; });
    envelope.decayCoefficient = floats ([] (SynthVoice& v) { return v.envelope.decayCoefficient; });
    envelope.decayOffset = floats ([] (SynthVoice& v) { return v.envelope.decayOffset; });
    envelope.sustainLevel = floats ([] (SynthVoice& v) { return v.envelope.sustainLevel; });
    envelope.releaseCoefficient = floats ([] (SynthVoice& v) { return v.envelope.releaseCoefficient; });
    envelope.releaseOffset = floats ([] (SynthVoice& v) { return v.envelope.releaseOffset; });
    envelope.velocityGain = floats ([] (SynthVoice& v) { return v.envelope.velocityGain; });
    WideInts states;
    // Empty lanes start idle, so their level stays 0; idle() is then masked by sounding.
    std::fill (std::begin (states.v), std::end (states.v), static_cast<int> (VoiceEnvelope::idleState));
    fill (states.v, [] (SynthVoice& v) { return v.envelope.state; });
    envelope.state = states.load();

    WideSeeds seeds;
    // Each seed widened to a 64-bit lane, as WideNoise steps them.
    fill (seeds.v, [] (SynthVoice& v) { return static_cast<long long> (v.noise.getSeed()); });
    noise = { seeds.low(), seeds.high() };

    frequency = floats ([] (SynthVoice& v) { return v.frequency; });
    vibratoDepth = floats ([] (SynthVoice& v) { return v.vibratoDepth; });
    modulatorRatio = floats ([] (SynthVoice& v) { return v.modulatorRatio; });
    bendFactor = floats ([] (SynthVoice& v) { return v.bendFactor; });
    envelopeModulation = floats ([] (SynthVoice& v) { return v.envelopeModulation; });
    timbreSquared = floats ([] (SynthVoice& v) { return v.timbreSquared; });
    noiseAmount = floats ([] (SynthVoice& v) { return v.noiseAmount; });
    gainLeft = floats ([] (SynthVoice& v) { return v.gainLeft; });
    gainRight = floats ([] (SynthVoice& v) { return v.gainRight; });
}

// Writes back what rendering changes: the LFO's value and counter, the envelope's level and state,
// the fold mix, the noise seed, the phases and the filter states; settings stay as the voice has
// them.
void SynthVoice::WideGroup::handBack (int l) noexcept
{
    auto& v = *voices[l];
    // Each read spills the whole register to get one lane; this runs only when a voice ends or the
    // block does.
    auto laneOf = [l] (__m256 x) { WideFloats w; w.store (x); return w.v[l]; };
    auto intLaneOf = [l] (__m256i x) { WideInts w; w.store (x); return w.v[l]; };

    v.lfo.value = laneOf (lfo.value);
    v.lfo.counter = intLaneOf (lfo.counter);
    v.envelope.level = laneOf (envelope.level);
    v.envelope.state = intLaneOf (envelope.state);
    v.foldMix = foldMix[l];

    WideSeeds seeds;
    seeds.store (noise.low, noise.high);
    v.noise.setSeed (seeds.v[l]);

    auto oscillator = [l] (PmOscillator& o, const WideOscillators& lanesOf)
    {
        WideDoubles phase;
        phase.store (lanesOf.low.phase, lanesOf.high.phase);
        o.phase = phase.v[l];
    };
    oscillator (v.modulator, modulator);
    oscillator (v.carrier, carrier);

    v.noiseFilter.state = laneOf (noiseFilter.state);
    v.foldPreFilter.state = laneOf (foldPreFilter.state);
    for (auto [filter, lanesOf] : { std::pair { &v.folderHighPass, &folderHighPass },
                                   std::pair { &v.outputHighPass1, &outputHighPass1 },
                                   std::pair { &v.outputHighPass2, &outputHighPass2 } })
    {
        filter->s1 = laneOf (lanesOf->s1);
        filter->s2 = laneOf (lanesOf->s2);
    }
}

// mask has bit l for each lane to end: each hands its state back and frees its voice, then the
// bits and the lane mask are rebuilt, so from this sample on those lanes add -0.
void SynthVoice::WideGroup::endLanes (int mask) noexcept
{
    for (int l = 0; l < numVoices; ++l)
    {
        if ((mask & (1 << l)) == 0)
            continue;

        handBack (l);
        if (voices[l]->isVoiceActive())
            voices[l]->clearCurrentNote();
    }

    soundingBits &= ~mask;
    WideInts lanes;
    for (int l = 0; l < wideLanes; ++l)
        lanes.v[l] = (soundingBits & (1 << l)) != 0 ? -1 : 0;
    sounding = _mm256_castsi256_ps (lanes.load());
}

// The wave folder's mix, which only moves for a while after it is switched;
// ended voices' lanes get 0.
__m256 SynthVoice::WideGroup::nextFoldMix() noexcept
{
    // While no mix moves, the steady values masked by sounding, which zeroes ended lanes.
    if (! foldMixMoving)
        return _mm256_and_ps (steadyFoldMix, sounding);

    WideFloats w;
    bool moving = false;
    // Ended lanes stay 0 in w and their smoothers are not stepped.
    for (int l = 0; l < numVoices; ++l)
    {
        if ((soundingBits & (1 << l)) != 0)
        {
            w.v[l] = foldMix[l].getNextValue();
            moving = moving || foldMix[l].isSmoothing();
        }
    }

    // Once every sounding lane's smoother has settled, its values are kept and the fast path
    // resumes on the next sample.
    if (! moving)
    {
        foldMixMoving = false;
        steadyFoldMix = w.load();
    }
    return w.load();
}

void SynthVoice::WideGroup::render (float* __restrict left, float* __restrict right, int numSamples) noexcept
{
    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256d modulatorPm = _mm256_set1_pd (static_cast<double> (0.9f));
    const __m256 negativeZero = _mm256_set1_ps (-0.0f);
    WideFloats dry, folded, mix;

    // The voices' samples wait here until eight are in, then go into the
    // output together.
    __m256 rowsLeft[wideLanes], rowsRight[wideLanes];
    // waiting counts the pending rows; addWaiting (end) adds them to the samples just before end.
    // With 20 samples, rows go out after samples 7 and 15, and the last four at the end of the
    // loop.
    int waiting = 0;
    auto addWaiting = [&] (int end)
    {
        addInVoiceOrder (left + end - waiting, rowsLeft, waiting);
        addInVoiceOrder (right + end - waiting, rowsRight, waiting);
        waiting = 0;
    };

    for (int i = 0; i < numSamples; ++i)
    {
        // Voices that have ended stop here, as a voice's own loop does.
        const int ended = _mm256_movemask_ps (_mm256_and_ps (envelope.idle(), sounding));
        if (ended != 0)
        {
            endLanes (ended);
            // With every voice ended, the rows of earlier samples are flushed before returning;
            // each voice has already been handed back.
            if (soundingBits == 0)
            {
                addWaiting (i);
                return;
            }
        }

        // The LFO, envelope and noise step in every lane, ended and empty ones included; those
        // lanes' results never reach the output because of the sounding mask.
        const __m256 h = _mm256_mul_ps (_mm256_mul_ps (lfo.next(), _mm256_set1_ps (3.3f)), vibratoDepth);
        const __m256 e = envelope.next();
        const __m256 r = noise.next();
        const __m256 w = nextFoldMix();

        const __m256 vibratoHz = _mm256_mul_ps (_mm256_mul_ps (frequency, h), _mm256_set1_ps (0.1f));
        const __m256 m = modulator.next (_mm256_mul_ps (_mm256_mul_ps (modulatorRatio, frequency), bendFactor), modulatorPm, modulatorPm);
        const __m256 envelopeDrive = _mm256_mul_ps (envelopeModulation, e);
        const __m256 unlimited = _mm256_mul_ps (_mm256_add_ps (envelopeDrive, timbreSquared), m);
        // Clamped to [0, 1] as limitToUnit does in the four-lane group: above 1 gives 1, below 0
        // gives 0, and a NaN passes through.
        const __m256 index = _mm256_andnot_ps (_mm256_cmp_ps (unlimited, _mm256_setzero_ps(), _CMP_LT_OQ),
                                               select (_mm256_cmp_ps (one, unlimited, _CMP_LT_OQ), one, unlimited));

        // The same noise as in the four-lane group: noiseAmount - noiseAmount·h, times r, then
        // times index² + 1 and envelopeDrive + 1.
        __m256 n = _mm256_mul_ps (_mm256_sub_ps (noiseAmount, _mm256_mul_ps (noiseAmount, h)), r);
        n = _mm256_mul_ps (n, _mm256_add_ps (_mm256_mul_ps (index, index), one));
        n = _mm256_mul_ps (n, _mm256_add_ps (envelopeDrive, one));
        const __m256 nf = noiseFilter.process (n);

        const __m256 pm = _mm256_add_ps (nf, index);
        // Carrier frequency is bend × frequency plus the vibrato; the pm halves are widened to
        // double for the two quads.
        const __m256 c = carrier.next (_mm256_add_ps (_mm256_mul_ps (bendFactor, frequency), vibratoHz),
                                       _mm256_cvtps_pd (_mm256_castps256_ps128 (pm)), _mm256_cvtps_pd (_mm256_extractf128_ps (pm, 1)));
        __m256 s = _mm256_mul_ps (e, c);

        const __m256 foldOn = _mm256_cmp_ps (w, _mm256_setzero_ps(), _CMP_GT_OQ);
        // The whole folder is skipped when no lane's mix is above 0; otherwise its filters update
        // only in folding lanes.
        if (_mm256_movemask_ps (foldOn) != 0)
        {
            const __m256 lp = foldPreFilter.process (s, foldOn);
            const __m256 y = _mm256_mul_ps (_mm256_add_ps (timbreSquared, _mm256_set1_ps (0.6f)), lp);
            const __m256 y2 = _mm256_mul_ps (y, y);
            const __m256 eight = _mm256_mul_ps (y2, _mm256_set1_ps (8.0f));
            const __m256 t = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (y2, eight), eight), one);
            const __m256 k = _mm256_mul_ps (_mm256_sub_ps (absolute (_mm256_add_ps (t, one)), absolute (_mm256_sub_ps (t, one))),
                                            _mm256_set1_ps (0.5f));
            const __m256 f = folderHighPass.process (_mm256_mul_ps (_mm256_sub_ps (s, k), _mm256_set1_ps (0.5f)), foldOn);

            // At full mix the folded sample is taken as it is; a mix on its
            // way crossfades lane by lane.
            const __m256 full = _mm256_cmp_ps (w, one, _CMP_GE_OQ);
            // partial has a bit for each folding lane with mix below 1; only those go through the
            // scalar mixIn.
            const int partial = _mm256_movemask_ps (_mm256_andnot_ps (full, foldOn));
            if (partial != 0)
            {
                dry.store (s);
                folded.store (f);
                mix.store (w);
                for (int l = 0; l < numVoices; ++l)
                    if ((partial & (1 << l)) != 0)
                        dry.v[l] = WaveFolder::mixIn (dry.v[l], folded.v[l], mix.v[l]);
                s = dry.load();
            }
            s = select (full, f, s);
        }

        // Both output high passes update in every lane.
        const __m256 y = outputHighPass2.process (outputHighPass1.process (s));

        // Ended voices and empty lanes add -0, which leaves any sum as it is.
        rowsLeft[waiting] = select (sounding, _mm256_mul_ps (y, gainLeft), negativeZero);
        rowsRight[waiting] = select (sounding, _mm256_mul_ps (y, gainRight), negativeZero);
        // On the eighth row the rows cover samples i - 7 to i and are added at once.
        if (++waiting == wideLanes)
        {
            addInVoiceOrder (left + i + 1 - wideLanes, rowsLeft);
            addInVoiceOrder (right + i + 1 - wideLanes, rowsRight);
            waiting = 0;
        }
    }
    // Flushes the last rows: 0 samples leave none, and 12 samples leave four, for samples 8 to 11.
    addWaiting (numSamples);

    // Voices sounding to the block's end get their state back; ended ones got it in endLanes.
    for (int l = 0; l < numVoices; ++l)
        if ((soundingBits & (1 << l)) != 0)
            handBack (l);
}

 #pragma GCC pop_options

namespace
{
// Settled when the plug-in is loaded, so the audio thread only reads it.
const bool processorHasAvx2 = []
{
    // GCC's processor data must be initialised before __builtin_cpu_supports reads it, since this
    // static initialiser may run before that happens by itself.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
} // namespace

bool SynthVoice::canRenderEightTogether() noexcept
{
    // Only the flag is read; its answer doesn't change while the plug-in runs.
    return processorHasAvx2;
}

void SynthVoice::renderEightTogether (SynthVoice* const* voices, int count, float* left, float* right, int numSamples)
{
    // Built outside the AVX2 region: only pointers and counts pass into WideGroup, and
    // renderTogether calls this only after canRenderEightTogether reports AVX2.
    WideGroup (voices, count).render (left, right, numSamples);
}
#endif

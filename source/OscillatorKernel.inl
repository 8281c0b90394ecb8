// The vector kernel of the oscillator bank. OscillatorBank.cpp includes this file once per
// instruction set, inside a namespace of its own that defines `lanes` (doubles per vector) and
// under the matching target options; it includes no headers, so nothing in it is shared between
// the compilations.
//
// Lanes hold consecutive samples of one player: every lane runs the same 24 harmonics, and each
// lane's harmonic terms are rounded to float and summed in the formulas' order, so the float sums
// differ from the plain rendering only where the double-precision term did by a rounding.

typedef double VD __attribute__ ((vector_size (lanes * 8)));
typedef float VF __attribute__ ((vector_size (lanes * 4)));
typedef std::int64_t VI __attribute__ ((vector_size (lanes * 8)));
typedef std::uint64_t VU __attribute__ ((vector_size (lanes * 8))); // for shifts into the sign bit

TROMVALE_KERNEL_INLINE VD splat (double x)
{
    return VD{} + x;
}

TROMVALE_KERNEL_INLINE VD load (const double* p)
{
    VD v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

TROMVALE_KERNEL_INLINE void store (double* p, VD v)
{
    __builtin_memcpy (p, &v, sizeof v);
}

TROMVALE_KERNEL_INLINE VD loadFloats (const float* p)
{
    VF v;
    __builtin_memcpy (&v, p, sizeof v);
    return __builtin_convertvector(v, VD);
}

TROMVALE_KERNEL_INLINE void storeFloats (float* p, VF v)
{
    __builtin_memcpy (p, &v, sizeof v);
}

// v shifted by `by` lanes towards the end, zeros coming in.
template <int by> TROMVALE_KERNEL_INLINE VD shiftUp (VD v)
{
#if defined(__clang__)
    // clang has no __builtin_shuffle; it turns this loop into the same shuffle.
    VD shifted{};
    for (int k = by; k < lanes; ++k)
        shifted[k] = v[k - by];
    return shifted;
#else
    VI mask;
    for (int k = 0; k < lanes; ++k)
        mask[k] = k >= by ? lanes + k - by : 0;
    return __builtin_shuffle (VD{}, v, mask);
#endif
}

// Running sums across the lanes: lane k holds v[0] + ... + v[k].
TROMVALE_KERNEL_INLINE VD runningSum (VD v)
{
    v += shiftUp<1> (v);
    if constexpr (lanes > 2)
        v += shiftUp<2> (v);
    if constexpr (lanes > 4)
        v += shiftUp<4> (v);
    return v;
}

TROMVALE_KERNEL_INLINE VD select (VI mask, VD ifTrue, VD ifFalse)
{
    return (VD)(((VI)ifTrue & mask) | ((VI)ifFalse & ~mask));
}

TROMVALE_KERNEL_INLINE VD minimum (VD a, VD b)
{
    return select ((VI)(a < b), a, b);
}

TROMVALE_KERNEL_INLINE VD maximum (VD a, VD b)
{
    return select ((VI)(a > b), a, b);
}

// Adding 1.5 x 2^52 rounds to an integer, which then sits in the low bits of the sum.
constexpr double roundingShifter = 0x1.8p52;

// exp(x) for x <= 709: 2^n x exp(r), |r| <= ln2 / 2, with the Taylor series to r^11. Within
// 9e-15 of libm, relative, over [-708, 0] (measured); the 24th power of a roll-off ratio turns
// that into 2e-13, far below a float's resolution. Results below 2^-1022 become 0, as the
// render's flush-to-zero would make them anyway.
// The roll-off's arguments lie in [-20, 0] and skip the underflow guard.
template <bool mayUnderflow = true> TROMVALE_KERNEL_INLINE VD exponential (VD x)
{
    const VI underflows = mayUnderflow ? (VI)(x < -708.0) : VI{};
    if constexpr (mayUnderflow)
        x = maximum (x, splat (-708.0));

    const VD t = x * 0x1.71547652b82fep+0 + roundingShifter; // x / ln2, rounded
    const VD n = t - roundingShifter;
    VD r = x - n * 0x1.62e42ff000000p-1; // ln2 in two parts: n x high part is exact
    r = r - n * -0x1.718432a1b0e26p-35;

    // Estrin's scheme: a short chain of dependent operations, so that exponentials of
    // neighbouring vectors overlap.
    const VD r2 = r * r;
    const VD r4 = r2 * r2;
    const VD low = (1.0 + r) + r2 * (0.5 + r * (1.0 / 6.0));
    const VD middle = (1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0 + r * (1.0 / 5040.0));
    const VD high = (1.0 / 40320.0 + r * (1.0 / 362880.0)) + r2 * (1.0 / 3628800.0 + r * (1.0 / 39916800.0));
    const VD p = low + r4 * (middle + r4 * high);

    const VI scale = (VI)(((VU)t << 52) + (std::uint64_t)1023 * ((std::uint64_t)1 << 52));
    if constexpr (mayUnderflow)
        return select (underflows, VD{}, p * (VD)scale);
    else
        return p * (VD)scale;
}

// x - floor(x) for 0 <= x < 2^51.
TROMVALE_KERNEL_INLINE VD fraction (VD x)
{
    const VD nearest = (x + roundingShifter) - roundingShifter;
    return x - select ((VI)(nearest > x), nearest - 1.0, nearest);
}

struct SinCos
{
    VD sin;
    VD cos;
};

// sin and cos of r, |r| <= pi/4, in quadrant q of the argument: the Taylor series of sin to
// r^15 and of cos to r^16 (truncation below 1e-16), by Estrin's scheme, whose short chains of
// dependent operations let neighbouring vectors overlap.
TROMVALE_KERNEL_INLINE SinCos sinCosInQuadrant (VD r, VI quadrant)
{
    const VD r2 = r * r;
    const VD r4 = r2 * r2;
    const VD r8 = r4 * r4;

    const VD sinLow = (-1.0 / 6.0 + r2 * (1.0 / 120.0)) + r4 * (-1.0 / 5040.0 + r2 * (1.0 / 362880.0));
    const VD sinHigh = (-1.0 / 39916800.0 + r2 * (1.0 / 6227020800.0)) + r4 * (-1.0 / 1307674368000.0);
    const VD s = r + r * r2 * (sinLow + r8 * sinHigh);

    const VD cosLow = (1.0 / 24.0 + r2 * (-1.0 / 720.0)) + r4 * (1.0 / 40320.0 + r2 * (-1.0 / 3628800.0));
    const VD cosHigh = (1.0 / 479001600.0 + r2 * (-1.0 / 87178291200.0)) + r4 * (1.0 / 20922789888000.0);
    const VD c = (1.0 - 0.5 * r2) + r4 * (cosLow + r8 * cosHigh);

    // Quadrants 1 and 3 swap sine and cosine; the signs follow the quadrant's bits.
    const VI odd = VI{} - (quadrant & 1);
    const VI sinSign = (VI)((VU)(quadrant & 2) << 62);
    const VI cosSign = (VI)((VU)((quadrant + 1) & 2) << 62);
    return {(VD)((VI)select (odd, c, s) ^ sinSign), (VD)((VI)select (odd, s, c) ^ cosSign)};
}

// sin and cos for |x| < 2^20: x = q pi/2 + r with pi/2 in three parts. Within 2e-16 of libm
// over [0, 4 pi] (measured), the range the render uses.
TROMVALE_KERNEL_INLINE SinCos sinCos (VD x)
{
    const VD t = x * 0x1.45f306dc9c883p-1 + roundingShifter; // x / (pi/2), rounded
    const VD q = t - roundingShifter;

    VD r = x - q * 0x1.921fb54400000p+0;
    r = r - q * 0x1.0b4611a600000p-34;
    r = r - q * 0x1.3198a2e037073p-69;
    return sinCosInQuadrant (r, (VI)t);
}

// sin and cos of 2 pi p for a phase p in cycles, |p| < 2^50: the quarter cycles split off
// exactly, so only the remainder is multiplied by 2 pi (and rounded). Within 8e-16 of libm's
// sin and cos of the rounded 2 pi p, most of which is that rounding (measured).
TROMVALE_KERNEL_INLINE SinCos sinCosOfCycles (VD p)
{
    const VD t = p * 4.0 + roundingShifter;
    const VD q = t - roundingShifter;
    return sinCosInQuadrant ((p - 0.25 * q) * twoPi, (VI)t);
}

// The harmonic sums of `chains` consecutive vectors of samples of one player, their recurrences
// interleaved so that they overlap each other's latency.
//
// a_h = v^h sin(h theta) comes from one damped Chebyshev recurrence,
// a_(h+1) = 2 v cos(theta) a_h - v^2 a_(h-1), in double: one multiply and one fused multiply-add
// per harmonic instead of the angle-addition rule's four products and the separate power of v.
// Its rounding grows at most as h^2 ulp, below 1e-13 of the term for the 24 harmonics, far
// below the float each term is rounded to.
template <int chains>
TROMVALE_KERNEL_INLINE void sumHarmonicChains (const double* phase,
                                               const double* freq,
                                               const double* ratio,
                                               const double* weightOverH,
                                               bool allUntapered,
                                               const Rate& rate,
                                               float* sums)
{
    VD a[chains], previous[chains], twoVCos[chains], vSquared[chains], f[chains];
    VF sum[chains];
    for (int u = 0; u < chains; ++u)
    {
        const int at = u * lanes;
        const SinCos first = sinCosOfCycles (load (phase + at));
        const VD v = load (ratio + at);
        a[u] = v * first.sin;
        previous[u] = VD{};
        twoVCos[u] = 2.0 * v * first.cos;
        vSquared[u] = v * v;
        f[u] = load (freq + at);
        sum[u] = VF{};
    }

    int untapered = numHarmonics;
    int audible = numHarmonics;

    if (!allUntapered)
    {
        double fMin = freq[0];
        double fMax = freq[0];

        for (int k = 0; k < chains * lanes; ++k)
        {
            fMin = freq[k] < fMin ? freq[k] : fMin;
            fMax = freq[k] > fMax ? freq[k] : fMax;
        }

        untapered = untaperedHarmonics (fMax, rate);
        audible = audibleHarmonics (fMin, rate);
    }

    int h = 1;

    // Taper exactly 1 in every lane: term = v^h sin(h theta) x (resonance / h).
    for (; h <= untapered; ++h)
    {
        const double w = weightOverH[h - 1];

        for (int u = 0; u < chains; ++u)
        {
            sum[u] += __builtin_convertvector(a[u] * w, VF);
            const VD following = twoVCos[u] * a[u] - vSquared[u] * previous[u];
            previous[u] = a[u];
            a[u] = following;
        }
    }

    // The harmonics that some lane tapers; above `audible` every lane's taper is 0.
    for (; h <= audible; ++h)
    {
        const double w = weightOverH[h - 1];

        for (int u = 0; u < chains; ++u)
        {
            const VD taper =
                minimum (maximum ((rate.taperTop - (double)h * f[u]) / rate.taperWidth, VD{}), splat (1.0));
            sum[u] += __builtin_convertvector(a[u] * w * taper, VF);
            const VD following = twoVCos[u] * a[u] - vSquared[u] * previous[u];
            previous[u] = a[u];
            a[u] = following;
        }
    }

    for (int u = 0; u < chains; ++u)
        storeFloats (sums + u * lanes, sum[u]);
}

// The harmonic sums of one player for the padded stretch.
inline void sumHarmonics (const double* phase,
                          const double* freq,
                          const double* ratio,
                          const double* weightOverH,
                          int numPadded,
                          bool allUntapered,
                          const Rate& rate,
                          float* sums)
{
    constexpr int step = lanes * chainsInFlight;
    int i = 0;

    for (; i + step <= numPadded; i += step)
        sumHarmonicChains<chainsInFlight> (phase + i, freq + i, ratio + i, weightOverH, allUntapered, rate, sums + i);

    for (; i < numPadded; i += lanes)
        sumHarmonicChains<1> (phase + i, freq + i, ratio + i, weightOverH, allUntapered, rate, sums + i);
}

void render (const Note& note,
             const Rate& rate,
             const Stretch& stretch,
             Phases& phases,
             double& vibratoPhase,
             float* left,
             float* right)
{
    const int numSamples = stretch.numSamples;
    const int numPadded = paddedLength (numSamples);

    alignas (64) double freq[numPlayers][maxSamples];
    alignas (64) double ratio[numPlayers][maxSamples];
    alignas (64) double step[numPlayers][maxSamples];
    alignas (64) double phase[numPlayers][maxSamples]; // in cycles, before each sample's advance
    alignas (64) float sums[numPlayers][maxSamples];

    const bool sidesHeard = sidePlayersHeard (stretch);
    const int heardPlayers = sidesHeard ? numPlayers : 1;
    const bool scoopHeard = scoopMatters (stretch.firstSampleIndex, rate);
    const double rollOffVelocity = 0.5 * (double)note.velocity + 0.5;

    VD laneIndex;
    for (int k = 0; k < lanes; ++k)
        laneIndex[k] = (double)k;

    // The vibrato depth is constant once it has faded in, and the scoop has vanished after a
    // second or so (see scoopMatters).
    const bool fadingIn = (double)stretch.firstSampleIndex < rate.fadeInTime;
    const double inverseRate = 1.0 / rate.sampleRate; // f / sr as f x (1 / sr), within an ulp
    VD highestFreq[numPlayers] = {};

    for (int i = 0; i < numPadded; i += lanes)
    {
        const VD n = (double)(stretch.firstSampleIndex + i) + laneIndex;
        const VD scoop = scoopHeard ? exponential (-n / rate.scoopTime) : VD{};
        const VD depth = fadingIn ? vibratoDepth * minimum (n / rate.fadeInTime, splat (1.0)) : splat (vibratoDepth);
        const VD k = (rollOffBrightnessHz * loadFloats (stretch.brightness + i) + rollOffBaseHz) *
                     loadFloats (stretch.envelope + i);
        // -f / D as -f x (1 / D): one division for the three players, within an ulp.
        const VD minusInverseRollOff = -1.0 / (rollOffVelocity * k + rollOffFloorHz);
        // The vibrato phase as start + i x increment rather than by repeated addition (a few
        // ulp apart), and unwrapped: sin and cos do not mind.
        const SinCos vibrato = sinCos (vibratoPhase + (laneIndex + (double)i) * rate.vibratoIncrement);

        for (int j = 0; j < numPlayers; ++j)
        {
            // sin(phase + offset) by the angle-addition rule: one sine and cosine for all three.
            const VD wobble =
                j == 0 ? vibrato.sin
                       : vibrato.sin * vibratoOffsetCos[(size_t)j] + vibrato.cos * vibratoOffsetSin[(size_t)j];
            const VD f = note.playerHz[(size_t)j] * (1.0 + depth * wobble - scoopDepth * scoop);
            store (freq[j] + i, f);
            highestFreq[j] = maximum (highestFreq[j], f);
            store (step[j] + i, f * inverseRate);

            if (j < heardPlayers)
                store (ratio[j] + i, exponential<false> (f * minusInverseRollOff));
        }
    }

    // The phases before each sample's advance: running sums of the steps within each vector,
    // carried across vectors and kept in [0, 1). The additions are grouped differently from one
    // sample at a time, which moves a phase by a few ulp at most.
    // The three players' carries are independent chains: stepping them together lets them
    // overlap.
    double carry[numPlayers] = {phases[0], phases[1], phases[2]};

    for (int i = 0; i < numPadded; i += lanes)
    {
        const int last = numSamples - i < lanes ? numSamples - i - 1 : lanes - 1;

        for (int j = 0; j < numPlayers; ++j)
        {
            const VD through = runningSum (load (step[j] + i));
            store (phase[j] + i, fraction (carry[j] + shiftUp<1> (through)));

            if (last >= 0)
            {
                const double x = carry[j] + through[last];
                carry[j] = x < 1.0 ? x : x - __builtin_floor (x);
            }
        }
    }

    for (int j = 0; j < numPlayers; ++j)
        phases[(size_t)j] = carry[j];

    for (int j = 0; j < heardPlayers; ++j)
    {
        bool allUntapered = true;
        for (int k = 0; k < lanes; ++k)
            allUntapered = allUntapered && highestFreq[j][k] < rate.untaperedBelowHz;

        sumHarmonics (
            phase[j], freq[j], ratio[j], note.weightOverH[(size_t)j].data(), numPadded, allUntapered, rate, sums[j]);
    }

    mixPlayers (note, stretch, sums[0], sums[1], sums[2], sidesHeard, left, right);

    vibratoPhase += rate.vibratoIncrement * numSamples;
    while (vibratoPhase >= twoPi)
        vibratoPhase -= twoPi;
}

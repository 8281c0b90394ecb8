// The vector kernel of the oscillator bank. OscillatorBank.cpp includes this file once per
// instruction set, inside a namespace of its own that defines `lanes` (doubles per vector),
// `chainsInFlight`, `harmonicsUnrolled` and TROMVALE_KERNEL_STEP (see there), and optionally
// TROMVALE_WIDEN_FLOATS, and under the matching target options; it includes no headers, so
// nothing in it is shared between the compilations.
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
#if defined(TROMVALE_WIDEN_FLOATS)
    return (VD)TROMVALE_WIDEN_FLOATS (p);
#else
    VF v;
    __builtin_memcpy (&v, p, sizeof v);
    return __builtin_convertvector(v, VD);
#endif
}

TROMVALE_KERNEL_INLINE void storeFloats (float* p, VF v)
{
    __builtin_memcpy (p, &v, sizeof v);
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

// exp(x) for x <= 709: 2^n x exp(r), |r| <= ln2 / 2, exp(r) by a polynomial of degree 11 fitted to
// it on that interval (tools/coefficients/fit-polynomials.py). Within 3.4e-16 of exp, relative,
// over [-708, 709] (against long double, with and without fused multiply-adds, as
// KernelFunctionTests asserts; a Taylor series of the same degree is 9e-15 off at the ends of
// the interval), so that the 24th power of a roll-off ratio is within 8.2e-15 of itself, far below
// a float's resolution. Results below 2^-1022 become 0, as the render's flush-to-zero would make
// them anyway.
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
    const VD low = (1.0 + r) + r2 * (0x1.0000000000011p-1 + r * 0x1.555555555555ap-3);
    const VD middle =
        (0x1.555555554f0cfp-5 + r * 0x1.111111110f225p-7) + r2 * (0x1.6c16c187fbe02p-10 + r * 0x1.a01a01b14378fp-13);
    const VD high =
        (0x1.a01991ac8730ap-16 + r * 0x1.71ddf5749d126p-19) + r2 * (0x1.28b4057f44145p-22 + r * 0x1.af631d0059becp-26);
    const VD p = low + r4 * (middle + r4 * high);

    // p lies in [0.7, 1.42]: adding n to its exponent makes 2^n p, a normal number for n >= -1021,
    // with an integer addition instead of a multiply.
    const VD scaled = (VD)((VI)p + (VI)((VU)t << 52));
    if constexpr (mayUnderflow)
        return select (underflows, VD{}, scaled);
    else
        return scaled;
}

// exp(x) for |x| <= 1/25 as 1 + (x + x^2 R(x)), R of degree 5 fitted on that interval
// (tools/coefficients/fit-polynomials.py), with no range reduction: within 1.2e-16 of exp,
// relative (measured against long double, with and without fused multiply-adds), in 8
// operations against the 19 of exponential().
constexpr double nearZeroExpBound = 1.0 / 25.0;

TROMVALE_KERNEL_INLINE VD exponentialNearZero (VD x)
{
    const VD x2 = x * x;
    const VD r = (0x1.000000000001dp-1 + x * 0x1.5555555555562p-3) +
                 x2 * ((0x1.555555506cb76p-5 + x * 0x1.1111110ee292ap-7) +
                       x2 * (0x1.6c1ac00dceba1p-10 + x * 0x1.a01d8ea0c876dp-13));
    return 1.0 + (x + x2 * r);
}

// exp(x) for |x| <= 1/1024 by its Taylor series to x^4: within 1.2e-16 of exp, relative
// (measured against long double, with and without fused multiply-adds), in 5 operations. The
// vibrato's part of most notes' roll-off exponent is that small.
constexpr double veryNearZeroExpBound = 1.0 / 1024.0;

TROMVALE_KERNEL_INLINE VD exponentialVeryNearZero (VD x)
{
    const VD x2 = x * x;
    return 1.0 + (x + x2 * ((0.5 + x * (1.0 / 6.0)) + x2 * (1.0 / 24.0)));
}

struct SinCos
{
    VD sin;
    VD cos;
};

// sin and cos of r, |r| <= pi/4, in quadrant q of the argument: r + r^3 P(r^2) and
// 1 - r^2 / 2 + r^4 Q(r^2), P and Q of degree 5 fitted on that interval
// (tools/coefficients/fit-polynomials.py): within 1.4e-16 of sin and cos (measured against long
// double), with two fused multiply-adds fewer than the Taylor series to r^15 and r^16. Estrin's
// scheme keeps the chains of dependent operations short, so that neighbouring vectors overlap.
TROMVALE_KERNEL_INLINE SinCos sinCosInQuadrant (VD r, VI quadrant)
{
    const VD r2 = r * r;
    const VD r4 = r2 * r2;

    const VD sinP = (-0x1.5555555555555p-3 + r2 * 0x1.1111111110bb2p-7) +
                    r4 * ((-0x1.a01a019e83aaep-13 + r2 * 0x1.71de37968a100p-19) +
                          r4 * (-0x1.ae600b02b6262p-26 + r2 * 0x1.5e0b19f8b1451p-33));
    const VD s = r + (r * r2) * sinP;

    const VD cosQ = (0x1.5555555555555p-5 + r2 * -0x1.6c16c16c16967p-10) +
                    r4 * ((0x1.a01a019f4eb01p-16 + r2 * -0x1.27e4fa17da09ep-22) +
                          r4 * (0x1.1eeb68e93b64cp-29 + r2 * -0x1.907da367a37cbp-37));
    const VD c = (1.0 - 0.5 * r2) + r4 * cosQ;

    // Quadrants 1 and 3 swap sine and cosine; the signs follow the quadrant's bits.
    const VI odd = VI{} - (quadrant & 1);
    const VI sinSign = (VI)((VU)(quadrant & 2) << 62);
    const VI cosSign = (VI)((VU)((quadrant + 1) & 2) << 62);
    return {(VD)((VI)select (odd, c, s) ^ sinSign), (VD)((VI)select (odd, s, c) ^ cosSign)};
}

// sin and cos for |x| < 2^20: x = q pi/2 + r with pi/2 in three parts. Within 1.8e-16 of the
// exact sine and cosine over [0, 4 pi], the range the render uses, and within 2.2e-16 over
// |x| < 2^20 (against long double, as KernelFunctionTests asserts).
TROMVALE_KERNEL_INLINE SinCos sinCos (VD x)
{
    const VD t = x * 0x1.45f306dc9c883p-1 + roundingShifter; // x / (pi/2), rounded
    const VD q = t - roundingShifter;

    VD r = x - q * 0x1.921fb54400000p+0;
    r = r - q * 0x1.0b4611a600000p-34;
    r = r - q * 0x1.3198a2e037073p-69;
    return sinCosInQuadrant (r, (VI)t);
}

// sin and cos of 2 pi p for a phase p in cycles, |p| < 2^49 (so that 4p plus the rounding shifter
// stays below 2^53, where doubles are still integers apart): the quarter cycles split off
// exactly, so only the remainder is multiplied by 2 pi (and rounded). Within 2e-16 of the sine
// and cosine of the exact 2 pi p over |p| < 2^49 (against long double, as KernelFunctionTests
// asserts); libm's of the rounded 2 pi p are further off, by that rounding.
TROMVALE_KERNEL_INLINE SinCos sinCosOfCycles (VD p)
{
    const VD t = p * 4.0 + roundingShifter;
    const VD q = t - roundingShifter;
    return sinCosInQuadrant ((p - 0.25 * q) * twoPi, (VI)t);
}

// Where one player's harmonic recurrence starts, sample by sample.
//
// a_h = v^h sin(h theta) comes from one damped Chebyshev recurrence,
// a_(h+1) = 2 v cos(theta) a_h - v^2 a_(h-1), with a_0 = 0, in double: one multiply and one fused
// multiply-add per harmonic instead of the angle-addition rule's four products and the separate
// power of v. Its rounding grows at most as h^2 ulp, below 1e-13 of the term for the 24
// harmonics, far below the float each term is rounded to.
struct RecurrenceStart
{
    alignas (64) double first[maxSamples];    // a_1 = v sin(theta)
    alignas (64) double twoVCos[maxSamples];  // 2 v cos(theta)
    alignas (64) double vSquared[maxSamples]; // v^2
};

// The harmonic sums of `chains` consecutive vectors of samples of one player whose every lane
// has a taper of exactly 1: term = v^h sin(h theta) x (resonance / h). The chains' recurrences
// are interleaved so that each hides the others' latency: one alone waits on its fused
// multiply-add at every harmonic.
template <int chains>
TROMVALE_KERNEL_INLINE void
sumUntaperedChains (const RecurrenceStart& start, int at, const double* weightOverH, float* sums)
{
    VD a[chains], previous[chains], twoVCos[chains], vSquared[chains];
    VF sum[chains];

    // The first harmonic, and the second from a_0 = 0.
    for (int u = 0; u < chains; ++u)
    {
        const int k = at + u * lanes;
        previous[u] = load (start.first + k);
        twoVCos[u] = load (start.twoVCos + k);
        vSquared[u] = load (start.vSquared + k);
        sum[u] = __builtin_convertvector(previous[u] * weightOverH[0], VF);
        a[u] = twoVCos[u] * previous[u];
    }

#pragma GCC unroll harmonicsUnrolled
    for (int h = 2; h < numHarmonics; ++h)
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

    for (int u = 0; u < chains; ++u)
    {
        sum[u] += __builtin_convertvector(a[u] * weightOverH[numHarmonics - 1], VF);
        storeFloats (sums + at + u * lanes, sum[u]);
    }
}

// The same where some lane may be tapered: the harmonics up to `untapered` have a taper of
// exactly 1 in every lane of the chains, those above `audible` a taper of 0 in every lane.
template <int chains>
TROMVALE_KERNEL_INLINE void sumTaperedChains (
    const RecurrenceStart& start, const double* freq, int at, const double* weightOverH, const Rate& rate, float* sums)
{
    double fMin = freq[at];
    double fMax = freq[at];

    for (int k = at; k < at + chains * lanes; ++k)
    {
        fMin = freq[k] < fMin ? freq[k] : fMin;
        fMax = freq[k] > fMax ? freq[k] : fMax;
    }

    const int untapered = untaperedHarmonics (fMax, rate);
    const int audible = audibleHarmonics (fMin, rate);

    VD a[chains], previous[chains], twoVCos[chains], vSquared[chains], f[chains];
    VF sum[chains];

    for (int u = 0; u < chains; ++u)
    {
        const int k = at + u * lanes;
        a[u] = load (start.first + k);
        previous[u] = VD{};
        twoVCos[u] = load (start.twoVCos + k);
        vSquared[u] = load (start.vSquared + k);
        f[u] = load (freq + k);
        sum[u] = VF{};
    }

    for (int h = 1; h <= audible; ++h)
    {
        const double w = weightOverH[h - 1];

        for (int u = 0; u < chains; ++u)
        {
            if (h <= untapered)
            {
                sum[u] += __builtin_convertvector(a[u] * w, VF);
            }
            else
            {
                const VD taper =
                    minimum (maximum ((rate.taperTop - (double)h * f[u]) / rate.taperWidth, VD{}), splat (1.0));
                sum[u] += __builtin_convertvector(a[u] * w * taper, VF);
            }

            const VD following = twoVCos[u] * a[u] - vSquared[u] * previous[u];
            previous[u] = a[u];
            a[u] = following;
        }
    }

    for (int u = 0; u < chains; ++u)
        storeFloats (sums + at + u * lanes, sum[u]);
}

// The harmonic sums of one player for the padded stretch. The tapered loop keeps more values per
// chain: four of its chains fit in AVX-512's 32 registers, two in the 16 of the others.
inline void sumHarmonics (const RecurrenceStart& start,
                          const double* freq,
                          const double* weightOverH,
                          int numPadded,
                          bool allUntapered,
                          const Rate& rate,
                          float* sums)
{
    int i = 0;

    if (allUntapered)
    {
        for (; i + chainsInFlight * lanes <= numPadded; i += chainsInFlight * lanes)
            sumUntaperedChains<chainsInFlight> (start, i, weightOverH, sums);

        if constexpr (chainsInFlight > 2)
            for (; i + 2 * lanes <= numPadded; i += 2 * lanes)
                sumUntaperedChains<2> (start, i, weightOverH, sums);

        for (; i < numPadded; i += lanes)
            sumUntaperedChains<1> (start, i, weightOverH, sums);
    }
    else
    {
        constexpr int taperedChains = lanes >= 8 ? chainsInFlight : 2;

        for (; i + taperedChains * lanes <= numPadded; i += taperedChains * lanes)
            sumTaperedChains<taperedChains> (start, freq, i, weightOverH, rate, sums);

        for (; i < numPadded; i += lanes)
            sumTaperedChains<1> (start, freq, i, weightOverH, rate, sums);
    }
}

// What a render decides once for the stretch.
struct StretchPlan
{
    int numSamples;
    int numPadded;
    bool sidesHeard;                // the side players' sums are added (sidePlayersHeard)
    int heardPlayers;               // 3, or 1 while the side players are silent
    double rollOffVelocity;         // 0.5 velocity + 0.5
    bool fadingIn;                  // the vibrato depth still grows
    bool scoopHeard;                // see scoopMatters
    bool steady;                    // the steady path below
    double heldMinusInverseRollOff; // -1 / D of a steady stretch
};

// What the render's steps work through, each buffer a padded stretch long (per player where the
// players have one each).
struct StretchBuffers
{
    // turnVibrato: the vibrato's sine and cosine.
    alignas (64) double vibratoSin[maxSamples];
    alignas (64) double vibratoCos[maxSamples];
    // generalFrequencies: the vibrato depth, the scoop's bend and the roll-off's -1 / D.
    alignas (64) double depth[maxSamples];
    alignas (64) double bend[maxSamples];
    alignas (64) double minusInverseRollOff[maxSamples];
    // steadyFrequencies or generalFrequencies: the frequencies and phase steps, and in a steady
    // stretch the roll-off ratios v.
    alignas (64) double freq[numPlayers][maxSamples];
    alignas (64) double step[numPlayers][maxSamples];
    alignas (64) double ratio[numPlayers][maxSamples];
    // startRecurrences, sumHarmonics, advancePhases.
    RecurrenceStart start[numPlayers];
    alignas (64) float sums[numPlayers][maxSamples];
    alignas (64) double phase[numPlayers][maxSamples];
};

TROMVALE_KERNEL_INLINE VD laneIndices()
{
    VD laneIndex;
    for (int k = 0; k < lanes; ++k)
        laneIndex[k] = (double)k;
    return laneIndex;
}

// -f / D as -f x (1 / D): one division for the three players, within an ulp.
TROMVALE_KERNEL_INLINE VD minusInverseRollOffAt (const Stretch& stretch, double rollOffVelocity, int i)
{
    const VD k =
        (rollOffBrightnessHz * loadFloats (stretch.brightness + i) + rollOffBaseHz) * loadFloats (stretch.envelope + i);
    return -1.0 / (rollOffVelocity * k + rollOffFloorHz);
}

// The vibrato depth is constant once it has faded in, and the scoop has vanished after a second
// or so (see scoopMatters).
//
// Through most of a held note the envelope sustains and the brightness holds still, so that D is
// one number for the stretch. Once the scoop has gone, f / D is then hz / D (1 + depth x the
// vibrato's wobble), and each player's v = exp(-f / D) is exp(-hz / D), once for the stretch,
// times the exponential of a small number, which needs no range reduction: 5 or 8 operations a
// vector instead of 20, and no division. Both paths' v differ from exp(-f / D) by the rounding of
// exponents of up to 16 (docs/performance.md), far below a float's resolution: over a thousand
// held stretches the steady path's samples are the general path's, bit for bit
// (OscillatorBankTests asserts it).
TROMVALE_KERNEL_STEP StretchPlan planStretch (const Note& note, const Rate& rate, const Stretch& stretch)
{
    StretchPlan plan{};
    plan.numSamples = stretch.numSamples;
    plan.numPadded = paddedLength (stretch.numSamples);
    plan.sidesHeard = sidePlayersHeard (stretch);
    plan.heardPlayers = plan.sidesHeard ? numPlayers : 1;
    plan.rollOffVelocity = 0.5 * (double)note.velocity + 0.5;
    plan.fadingIn = (double)stretch.firstSampleIndex < rate.fadeInTime;
    plan.scoopHeard = scoopMatters (stretch.firstSampleIndex, rate);

    const bool rollOffHolds =
        holdsStill (stretch.envelope, plan.numPadded) && holdsStill (stretch.brightness, plan.numPadded);
    plan.heldMinusInverseRollOff = rollOffHolds ? minusInverseRollOffAt (stretch, plan.rollOffVelocity, 0)[0] : 0.0;
    plan.steady = rollOffHolds && !plan.scoopHeard && !plan.fadingIn;
    for (size_t j = 0; j < numPlayers; ++j)
        plan.steady =
            plan.steady && note.playerHz[j] * -plan.heldMinusInverseRollOff * vibratoDepth <= nearZeroExpBound;

    return plan;
}

// The vibrato's sine and cosine at the stretch's first `lanes` samples, then turned on by `lanes`
// increments per vector: two products and two fused multiply-adds instead of a sine and cosine.
// The turns' rounding moves a frequency by far less than an ulp (docs/performance.md; the depth
// is 0.002).
TROMVALE_KERNEL_STEP void turnVibrato (const Rate& rate, double vibratoPhase, int numPadded, StretchBuffers& buffers)
{
    SinCos vibrato = sinCos (vibratoPhase + laneIndices() * rate.vibratoIncrement);
    const SinCos turn = sinCos (splat (rate.vibratoIncrement * lanes));

    for (int i = 0; i < numPadded; i += lanes)
    {
        store (buffers.vibratoSin + i, vibrato.sin);
        store (buffers.vibratoCos + i, vibrato.cos);
        vibrato = {vibrato.sin * turn.cos + vibrato.cos * turn.sin, vibrato.cos * turn.cos - vibrato.sin * turn.sin};
    }
}

// sin(vibrato + player j's offset) by the angle-addition rule: one sine and cosine for all three.
TROMVALE_KERNEL_INLINE VD wobbleAt (const StretchBuffers& buffers, int j, int i)
{
    const VD s = load (buffers.vibratoSin + i);
    return j == 0 ? s : s * vibratoOffsetCos[(size_t)j] + load (buffers.vibratoCos + i) * vibratoOffsetSin[(size_t)j];
}

// A steady stretch: each player's frequencies and phase steps, and its roll-off ratios as
// exp(-hz / D) times the exponential of the vibrato's small part of the exponent.
TROMVALE_KERNEL_STEP void
steadyFrequencies (const Note& note, const StretchPlan& plan, double inverseRate, StretchBuffers& buffers)
{
    double heldRatio[numPlayers]; // exp(-hz / D)
    for (int j = 0; j < numPlayers; j += lanes)
    {
        VD x{};
        for (int k = 0; k < lanes && j + k < numPlayers; ++k)
            x[k] = note.playerHz[(size_t)(j + k)] * plan.heldMinusInverseRollOff;
        const VD v = exponential<false> (x);
        for (int k = 0; k < lanes && j + k < numPlayers; ++k)
            heldRatio[j + k] = v[k];
    }

    for (int j = 0; j < numPlayers; ++j)
    {
        const double hz = note.playerHz[(size_t)j];
        const double vibratoExponent = hz * plan.heldMinusInverseRollOff * vibratoDepth;
        const bool veryNearZero = -vibratoExponent <= veryNearZeroExpBound;

        for (int i = 0; i < plan.numPadded; i += lanes)
        {
            const VD wobble = wobbleAt (buffers, j, i);
            const VD f = hz * (vibratoDepth * wobble + 1.0);
            store (buffers.freq[j] + i, f);
            store (buffers.step[j] + i, f * inverseRate);
            if (j < plan.heardPlayers)
            {
                const VD x = vibratoExponent * wobble;
                store (buffers.ratio[j] + i,
                       heldRatio[j] * (veryNearZero ? exponentialVeryNearZero (x) : exponentialNearZero (x)));
            }
        }
    }
}

// Any other stretch: the roll-off's -1 / D, the vibrato depth and the scoop's bend sample by
// sample, then each player's frequencies and phase steps.
TROMVALE_KERNEL_STEP void generalFrequencies (const Note& note,
                                              const Rate& rate,
                                              const Stretch& stretch,
                                              const StretchPlan& plan,
                                              double inverseRate,
                                              StretchBuffers& buffers)
{
    const VD laneIndex = laneIndices();
    const auto sampleIndex = [&] (int i) { return (double)(stretch.firstSampleIndex + i) + laneIndex; };

    for (int i = 0; i < plan.numPadded; i += lanes)
    {
        store (buffers.minusInverseRollOff + i, minusInverseRollOffAt (stretch, plan.rollOffVelocity, i));
        store (buffers.depth + i,
               plan.fadingIn ? vibratoDepth * minimum (sampleIndex (i) / rate.fadeInTime, splat (1.0))
                             : splat (vibratoDepth));
        store (buffers.bend + i,
               plan.scoopHeard ? 1.0 - scoopDepth * exponential (-sampleIndex (i) / rate.scoopTime) : splat (1.0));
    }

    for (int j = 0; j < numPlayers; ++j)
    {
        const double hz = note.playerHz[(size_t)j];

        for (int i = 0; i < plan.numPadded; i += lanes)
        {
            const VD f = hz * (load (buffers.depth + i) * wobbleAt (buffers, j, i) + load (buffers.bend + i));
            store (buffers.freq[j] + i, f);
            store (buffers.step[j] + i, f * inverseRate);
        }
    }
}

// The phases before each sample's advance, one sample at a time and kept in [0, 1) as the
// formulas have it: the three players' additions are independent chains, stepped together so
// that they overlap. The padding repeats the last phase; phases receives the phases after the
// stretch.
TROMVALE_KERNEL_STEP void advancePhases (const StretchPlan& plan, Phases& phases, StretchBuffers& buffers)
{
    double carry[numPlayers] = {phases.players[0], phases.players[1], phases.players[2]};

    for (int i = 0; i < plan.numSamples; ++i)
    {
        for (int j = 0; j < numPlayers; ++j)
        {
            buffers.phase[j][i] = carry[j];
            double x = carry[j] + buffers.step[j][i];
            if (__builtin_expect (!(x < 1.0), 0)) // once a period: the common path falls through
                x -= __builtin_floor (x);
            carry[j] = x;
        }
    }

    for (int i = plan.numSamples; i < plan.numPadded; ++i)
        for (int j = 0; j < numPlayers; ++j)
            buffers.phase[j][i] = carry[j];

    for (int j = 0; j < numPlayers; ++j)
        phases.players[(size_t)j] = carry[j];
}

// Each heard player's recurrence starts from its roll-off ratio v = exp(-f / D) and the sine and
// cosine of its phase. The exponential and the sine and cosine are independent of each other and
// of the next iteration's, so that the CPU overlaps them.
TROMVALE_KERNEL_STEP void startRecurrences (const StretchPlan& plan, StretchBuffers& buffers)
{
    for (int j = 0; j < plan.heardPlayers; ++j)
    {
        RecurrenceStart& start = buffers.start[j];

        for (int i = 0; i < plan.numPadded; i += lanes)
        {
            const SinCos first = sinCosOfCycles (load (buffers.phase[j] + i));
            const VD v = plan.steady
                             ? load (buffers.ratio[j] + i)
                             : exponential<false> (load (buffers.freq[j] + i) * load (buffers.minusInverseRollOff + i));
            store (start.first + i, v * first.sin);
            store (start.twoVCos + i, (v + v) * first.cos);
            store (start.vSquared + i, v * v);
        }
    }
}

// Whether every harmonic of the player has a taper of exactly 1 through the stretch: it has
// below untaperedBelowHz, and in a steady stretch no frequency exceeds hz (1 + depth), give or
// take its roundings.
TROMVALE_KERNEL_STEP bool untaperedThroughout (double hz, const StretchPlan& plan, const double* freq, const Rate& rate)
{
    bool allUntapered = plan.steady && hz * (1.0 + vibratoDepth) * (1.0 + 1e-12) < rate.untaperedBelowHz;
    if (!allUntapered)
    {
        VD highest = load (freq);
        for (int i = lanes; i < plan.numPadded; i += lanes)
            highest = maximum (highest, load (freq + i));

        allUntapered = true;
        for (int k = 0; k < lanes; ++k)
            allUntapered = allUntapered && highest[k] < rate.untaperedBelowHz;
    }
    return allUntapered;
}

// The stretch's samples added into its output, and the phases advanced: the plan, the vibrato,
// the players' frequencies, their phases, the starts of their harmonic recurrences, their
// harmonic sums and their mix.
void render (const Note& note, const Rate& rate, const Stretch& stretch, Phases& phases)
{
    StretchBuffers buffers;

    const StretchPlan plan = planStretch (note, rate, stretch);
    const double inverseRate = 1.0 / rate.sampleRate; // f / sr as f x (1 / sr), within an ulp

    turnVibrato (rate, phases.vibrato, plan.numPadded, buffers);

    if (plan.steady)
        steadyFrequencies (note, plan, inverseRate, buffers);
    else
        generalFrequencies (note, rate, stretch, plan, inverseRate, buffers);

    advancePhases (plan, phases, buffers);
    startRecurrences (plan, buffers);

    for (int j = 0; j < plan.heardPlayers; ++j)
    {
        const bool allUntapered = untaperedThroughout (note.playerHz[(size_t)j], plan, buffers.freq[j], rate);
        sumHarmonics (buffers.start[j],
                      buffers.freq[j],
                      note.weightOverH[(size_t)j].data(),
                      plan.numPadded,
                      allUntapered,
                      rate,
                      buffers.sums[j]);
    }

    mixPlayers (note, stretch, buffers.sums[0], buffers.sums[1], buffers.sums[2], plan.sidesHeard);

    phases.vibrato += rate.vibratoIncrement * plan.numSamples;
    while (phases.vibrato >= twoPi)
        phases.vibrato -= twoPi;
}

// This kernel's exponentials and sines and cosines, element by element, for the tests of the
// accuracy stated above (oscillator_bank::evaluate).
void evaluate (Function function, const double* x, double* first, double* second, int count) noexcept
{
    for (int i = 0; i < count; i += lanes)
    {
        alignas (64) double in[lanes];
        alignas (64) double a[lanes] = {};
        alignas (64) double b[lanes] = {};

        for (int k = 0; k < lanes; ++k)
            in[k] = x[i + k < count ? i + k : count - 1];

        const VD v = load (in);

        switch (function)
        {
        case Function::exp:
            store (a, exponential (v));
            break;
        case Function::expNearZero:
            store (a, exponentialNearZero (v));
            break;
        case Function::expVeryNearZero:
            store (a, exponentialVeryNearZero (v));
            break;
        case Function::sinCos:
        case Function::sinCosOfCycles:
        {
            const SinCos r = function == Function::sinCos ? sinCos (v) : sinCosOfCycles (v);
            store (a, r.sin);
            store (b, r.cos);
            break;
        }
        }

        for (int k = 0; k < lanes && i + k < count; ++k)
        {
            first[i + k] = a[k];
            if (second != nullptr)
                second[i + k] = b[k];
        }
    }
}

// The players' mix: their gains and pans and the output gain, added into the stretch's output. Included
// by OscillatorBank.cpp under the instruction sets that run it, inside a namespace of its own
// and after the constants it names.

// Player gains, pans and the output gain, in single precision and in the formulas' order; one
// loop per case, so that each vectorises without changing a rounding.
template <bool sidesHeard, bool mono>
void mixPlayers (const Note& note,
                 const Stretch& stretch,
                 const float* __restrict sum0,
                 const float* __restrict sum1,
                 const float* __restrict sum2,
                 float* __restrict left,
                 float* __restrict right) noexcept
{
    const float* __restrict const env = stretch.envelope;
    const float* __restrict const ensemble = stretch.ensemble;
    const float velocity = note.velocity;
    const int numSamples = stretch.numSamples;

    // The output gain divides by the ensemble's normalisation: once for the stretch where the
    // envelope and the ensemble amount hold still, as they do through most of a held note.
    alignas (64) float gains[maxSamples];
    const auto gainAt = [&] (int i)
    { return env[i] * outputGain * velocity / (1.0f + ensembleNormalisation * ensemble[i]); };

    if (holdsStill (env, paddedLength (numSamples)) && holdsStill (ensemble, paddedLength (numSamples)))
        std::fill (gains, gains + numSamples, gainAt (0));
    else
        for (int i = 0; i < numSamples; ++i)
            gains[i] = gainAt (i);

    for (int i = 0; i < numSamples; ++i)
    {
        const float e = ensemble[i];
        const float y0 = sum0[i]; // the in-tune player's gain is 1
        // The formulas' sums start at 0 and add each player: 0 + y turns a product of -0 into +0,
        // so that the sign of a zero sample is theirs (and the reference renderer's).
        float sumLeft = 0.0f + y0 * panLeft[0];
        float sumRight = 0.0f + y0 * panRight[0];

        if constexpr (sidesHeard)
        {
            const float gain = sidePlayerGain * e;
            const float y1 = gain * sum1[i];
            sumLeft += y1 * panLeft[1];
            sumRight += y1 * panRight[1];
            const float y2 = gain * sum2[i];
            sumLeft += y2 * panLeft[2];
            sumRight += y2 * panRight[2];
        }

        const float g = gains[i];

        if constexpr (mono)
        {
            left[i] += (sumLeft + sumRight) * monoFoldDown * g;
        }
        else
        {
            left[i] += g * sumLeft;
            right[i] += g * sumRight;
        }
    }
}

void mixPlayers (const Note& note,
                 const Stretch& stretch,
                 const float* sum0,
                 const float* sum1,
                 const float* sum2,
                 bool sidesHeard) noexcept
{
    float* const left = stretch.left;
    float* const right = stretch.right;

    if (right == nullptr)
    {
        if (sidesHeard)
            mixPlayers<true, true> (note, stretch, sum0, sum1, sum2, left, right);
        else
            mixPlayers<false, true> (note, stretch, sum0, sum1, sum2, left, right);
    }
    else
    {
        if (sidesHeard)
            mixPlayers<true, false> (note, stretch, sum0, sum1, sum2, left, right);
        else
            mixPlayers<false, false> (note, stretch, sum0, sum1, sum2, left, right);
    }
}

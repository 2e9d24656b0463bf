/*
 * Builds a bank of two-pole resonators: updateModeFrequencies places each mode on a frequency
 * series over one base frequency, gives every mode the same gain and a decay that shrinks from
 * mode to mode, then recomputes its coefficients. prepare sizes the bank to eight modes at the new
 * sample rate, clears their state and installs default settings, recomputing after each one; reset
 * clears only the filter state.
 */
#include "Filter.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr int numPreparedModes = 8;
} // namespace

void Mode::updateCoefficients() noexcept
{
    const auto w = twoPi * frequency / sampleRate;
    // r is the pole radius that shrinks a mode's ringing by a factor of e over decay seconds; at
    // decay 0.5 and 44100 Hz, r = exp (-1 / 22050) ≈ 0.999955.
    const auto r = std::exp (-1.0f / (decay * sampleRate));

    a1 = -2.0f * r * std::cos (w);
    a2 = r * r;
    // Numerator b0 (1 - z^-2) puts zeros at DC and Nyquist, and (1 - r²) / 2 keeps the peak gain
    // near one as r approaches 1.
    b0 = (1.0f - r * r) * 0.5f;
    b1 = 0.0f;
    b2 = -b0;
}

void ModalFilter::updateModeFrequencies()
{
    const auto n = (int) modes.size();
    if (n == 0)
        return;

    for (int k = 1; k <= n; ++k)
    {
        auto& frequency = modes[(size_t) (k - 1)].frequency;

        switch (seriesType)
        {
            case 0:
                frequency = (float) k * baseFrequency;
                break;
            case 1:
                // k % 3 nudges every third mode, e.g. k = 2 gives 2.4 × base and k = 3 gives 3 ×
                // base.
                frequency = ((float) k + 0.2f * (float) (k % 3)) * baseFrequency;
                break;
            case 2:
                // Spreads each mode at random in [base, 1.5 × base).
                frequency = baseFrequency * (1.0f + 0.5f * (float) std::rand() / 2147483648.0f);
                break;
            case 3:
                frequency = baseFrequency * std::pow (2.0f, (float) k / 12.0f);
                break;
            default:
                break;
        }
    }

    // With eight modes each gain is 1/√8 ≈ 0.354.
    const auto gain = 1.0f / std::sqrt ((float) n);

    for (int i = 0; i < n; ++i)
    {
        auto& mode = modes[(size_t) i];
        mode.gain = gain;
        // Decay falls geometrically with the mode index: with ratio 0.8 and n = 8, mode 7 keeps
        // 0.8^0.875 of decay.
        mode.decay = decay * std::pow (decayRatio, (float) i / (float) n);
        mode.updateCoefficients();
    }
}

void ModalFilter::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    updateModeFrequencies();

    // Modes added by the resize start from Mode's defaults until the calls below recompute them.
    modes.resize (numPreparedModes);

    for (auto& mode : modes)
    {
        mode.sampleRate = (float) newSampleRate;
        mode.updateCoefficients();
        mode.state1 = 0.0f;
        mode.state2 = 0.0f;
    }

    updateModeFrequencies();
    baseFrequency = 220.0f;
    updateModeFrequencies();
    seriesType = 0;
    updateModeFrequencies();
    decay = 0.5f;
    updateModeFrequencies();
    decayRatio = 0.8f;
    updateModeFrequencies();
}

void ModalFilter::reset() noexcept
{
    for (auto& mode : modes)
        mode.state1 = mode.state2 = 0.0f;
}

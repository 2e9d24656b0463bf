#include "OfflinePassSchedule.h"

void OfflinePassSchedule::prepare (double sampleRate) noexcept
{
    passInterval = juce::jmax (1, juce::roundToInt (0.033 * sampleRate));
    samplesSincePass = 0;
    renderedOffline = false;
}

bool OfflinePassSchedule::isPassDue (int numSamples,
                                     std::uint32_t swaps,
                                     std::optional<juce::int64> timelineSample) noexcept
{
    // A whole interval rendered since the last pass makes one due on a running timeline too: one that moves with
    // the audio has always started another stretch by then, and one that reports playing but stands (a clip
    // preview, a loop shorter than a stretch, a host holding its position through a bounce) is still followed.
    auto due = !renderedOffline || swaps != passSwaps || samplesSincePass >= passInterval;

    if (timelineSample.has_value())
    {
        // On a running timeline the passes fall on its own stretches, so that a render of a stretch of the
        // timeline does not depend on how many blocks the host ran before it (a host's pre-roll varies).
        const auto stretch =
            *timelineSample >= 0 ? *timelineSample / passInterval : -((-*timelineSample - 1) / passInterval) - 1;
        due = due || !passStretch.has_value() || stretch != *passStretch;
        passStretch = stretch;
    }
    else
    {
        passStretch.reset();
    }

    if (due)
    {
        passSwaps = swaps;
        samplesSincePass = 0;
    }

    renderedOffline = true;

    // Counted no further than the interval, all the rule above asks, so that no render is long enough to overflow it.
    samplesSincePass = (int) juce::jmin ((juce::int64) passInterval, (juce::int64) samplesSincePass + numSamples);
    return due;
}

// Hosts call reset whenever they stop processing (a VST3 host's setProcessing (false)), and prepareToPlay calls it
// too: whatever sounded before must end there, and the next note must sound as it would from a fresh start.
#include "ProcessorHarness.h"

#include <cstring>

using namespace block_testing;

namespace
{
constexpr int blockSize = 256;

/** A saw on the second oscillator, an envelope route that a held note keeps open, and a slow release: a voice or
    a modulation envelope left behind by the reset would be heard. */
void setUpSound (ProcessorHarness& host, float overSampleChoice)
{
    useSecondOscillatorOnly (host, 1);
    host.set ("OverSample", overSampleChoice);
    host.set ("Release", 8.0f);
    host.set ("Mod_Env1_Q", 0.3f);
    host.set ("Attack1", 20.0f);
    host.processor->rebookModulationMatrices(); // now, not when the message thread gets to it
}

/** Six notes held for 0.3 s, as a host plays them before it stops; returns their peak. */
float playChord (ProcessorHarness& host)
{
    std::vector<Event> notes;
    for (const auto note : { 48, 52, 55, 60, 64, 67 })
        notes.push_back (noteOn (0, note));

    return peak (host.run ((int) (0.3 * host.sampleRate), notes));
}

/** The peak of numSamples rendered in blocks, over both channels. */
float peakOfBlocks (ProcessorHarness& host, int numSamples)
{
    auto result = 0.0f;
    for (int done = 0; done < numSamples; done += blockSize)
    {
        const auto& block = host.process (std::min (blockSize, numSamples - done));
        result = std::max (result, block.getMagnitude (0, block.getNumSamples()));
    }
    return result;
}

/** Both channels of a note held for about 0.2 s and released for as long. */
std::vector<float> playNote (ProcessorHarness& host)
{
    std::vector<float> samples;
    const auto numBlocks = 2 * (int) (0.2 * host.sampleRate) / blockSize;

    for (int block = 0; block < numBlocks; ++block)
    {
        std::vector<Event> events;
        if (block == 0)
            events.push_back (noteOn (10, 57, 90));
        if (block == numBlocks / 2)
            events.push_back (noteOff (3, 57));

        const auto& output = host.process (blockSize, events);
        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            samples.insert (samples.end(),
                            output.getReadPointer (channel),
                            output.getReadPointer (channel) + blockSize);
    }

    return samples;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

TEST (HostReset, SilencesEveryVoiceAndFilterAtEveryOversamplingStage)
{
    for (const auto choice : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE ("OverSample choice " + std::to_string (choice));
        ProcessorHarness host (48000.0, blockSize);
        setUpSound (host, choice);
        ASSERT_GT (playChord (host), 0.1f);

        host.processor->reset();

        // Exactly nothing: no voice left sounding (at note 0, where no note-off could end it), and no tail in the
        // output low-pass or the down-samplers.
        EXPECT_EQ (peakOfBlocks (host, (int) host.sampleRate), 0.0f);
        for (int i = 0; i < OstrelAudioProcessor::numVoices; ++i)
            EXPECT_EQ (host.voice (i).ampLevel, 0.0f) << "voice " << i;
        EXPECT_EQ (host.processor->heldNoteCount, 0);

        // The notes of the chord are gone: their note-offs change nothing.
        EXPECT_EQ (host.process (blockSize, { noteOff (0, 48), noteOff (0, 60) }).getMagnitude (0, blockSize), 0.0f);
        EXPECT_EQ (peakOfBlocks (host, blockSize), 0.0f);
    }
}

TEST (HostReset, TheNextNoteSoundsAsFromAFreshStart)
{
    for (const auto choice : { 0.0f, 2.0f })
    {
        SCOPED_TRACE ("OverSample choice " + std::to_string (choice));
        const auto silence = 8 * blockSize;

        ProcessorHarness fresh (48000.0, blockSize);
        setUpSound (fresh, choice);
        peakOfBlocks (fresh, silence);
        const auto expected = playNote (fresh);
        ASSERT_GT (peak (expected), 0.01f);

        ProcessorHarness host (48000.0, blockSize);
        setUpSound (host, choice);
        playChord (host);
        host.process (blockSize, { { 0, juce::MidiMessage::pitchWheel (1, 12000) }, controller (0, 64, 127) });
        host.processor->reset();
        EXPECT_EQ (peakOfBlocks (host, silence), 0.0f);

        EXPECT_TRUE (sameBits (playNote (host), expected));
    }
}

// Preparing again is a reset too: a host that prepares for another block size or rate mid-note starts silent.
TEST (HostReset, PreparingAgainEndsWhatSounded)
{
    ProcessorHarness host (48000.0, blockSize);
    setUpSound (host, 1.0f);
    ASSERT_GT (playChord (host), 0.1f);

    host.processor->prepareToPlay (48000.0, blockSize);
    EXPECT_EQ (peakOfBlocks (host, (int) host.sampleRate / 2), 0.0f);
}

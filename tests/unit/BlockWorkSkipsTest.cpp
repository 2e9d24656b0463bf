// The work a block skips when it knows the result (the refill's reads of a grid nobody wrote since, the rendering of
// stretches in which nothing sounds or rings) must give the very samples and tables the work gives.
#include "ProcessorHarness.h"

#include <cstring>
#include <map>

using namespace block_testing;

namespace
{
struct Scene
{
    const char* name;
    float overSample;
    bool hiFidel;
    bool circle;
    float smooth;
    float release; // 0 silences a voice at its note-off, while the filters after it still ring
    int channels;
    int blockSize; // host blocks; the processor is prepared for 256, so 512 comes in two pieces
    VoiceKernel kernel;
};

const Scene scenes[] = {
    { "x2 line, Smooth, stereo", 0.0f, false, false, 0.6f, 0.5f, 2, 256, Synth::fastestKernel() },
    { "x4 circle, mono, no release", 1.0f, false, true, 0.0f, 0.0f, 1, 256, Synth::fastestKernel() },
    { "x8 line, Smooth, long host blocks", 2.0f, false, false, 0.3f, 0.5f, 2, 512, Synth::fastestKernel() },
    { "x4 HiFidel circle, short blocks", 1.0f, true, true, 0.5f, 0.5f, 2, 64, Synth::fastestKernel() },
    { "x4 line, Smooth, no release, scalar kernel", 1.0f, false, false, 0.8f, 0.0f, 2, 256, VoiceKernel::scalar },
};

/** A picture in the grid, different for each seed, as a transform pass leaves it. */
void writeGrid (OstrelAudioProcessor& processor, int seed)
{
    constexpr auto size = OstrelAudioProcessor::gridSize;

    for (int x = 0; x < size; ++x)
        for (int y = 0; y < size; ++y)
            processor.imageGrid[x * size + y].store ((float) ((x * (y + seed) + 7 * seed) % 89) / 89.0f);

    processor.imageGridWritten();
}

constexpr int sceneRate = 48000;
constexpr int sceneLength = sceneRate * 13 / 10;

/** The host sample at milliseconds into the scene. */
constexpr int atMs (int milliseconds) { return sceneRate / 1000 * milliseconds; }

/** Chords that start and stop inside blocks, at several velocities (which shift the rows read), with release tails
    that ring out into silence, which lasts a while; then notes that start in a silent block. By block, with the
    positions inside it. */
std::map<int, std::vector<Event>> sceneEvents (int blockSize)
{
    std::vector<Event> timeline;

    for (int i = 0; i < 8; ++i)
        timeline.push_back (noteOn (atMs (20) + 37 * i, 48 + 4 * i, 30 + 12 * i));

    timeline.push_back (noteOff (atMs (100), 48));
    timeline.push_back (noteOff (atMs (101), 52));
    timeline.push_back (noteOn (atMs (103), 61, 127));

    for (int i = 1; i < 8; ++i)
        timeline.push_back (noteOff (atMs (160) + 11 * i, 48 + 4 * i));
    timeline.push_back (noteOff (atMs (170), 61));

    timeline.push_back (noteOn (atMs (900) + 5, 55, 90));
    timeline.push_back (noteOn (atMs (905) + 3, 67, 45));
    // Without a release the voice falls silent at its note-off; once the filters are still, an event that makes
    // no sound cuts the piece, and a note sounds later in it. 95 blocks of 512 are whole blocks at every size.
    const auto late = 95 * 512;
    timeline.push_back (noteOff (atMs (1000), 55));
    timeline.push_back (noteOff (late, 67));
    timeline.push_back ({ late + 40, juce::MidiMessage::pitchWheel (1, 8192) });
    timeline.push_back (noteOn (late + 60, 60, 100));
    timeline.push_back (noteOff (atMs (1100), 60));

    std::map<int, std::vector<Event>> events;
    for (const auto& event : timeline)
        events[event.position / blockSize].push_back ({ event.position % blockSize, event.message });

    return events;
}

struct Render
{
    std::uint64_t output, tables;
    int silentBlocks; // blocks in which nothing sounded, all +0
};

/** Renders a scene with the skips as asked, hashing the output and the picture tables of every block. */
Render renderScene (const Scene& scene, bool keepGridReads, bool skipSilence)
{
    ProcessorHarness host (48000.0, 256, scene.channels);
    auto& processor = *host.processor;
    processor.synth.useKernel (scene.kernel);
    processor.synth.waveTables.random.setSeed (42);
    processor.modulationRandom.setSeed (43);
    processor.keepGridReads (keepGridReads);
    processor.skipSilentStretches = skipSilence;

    writeGrid (processor, 1);

    host.set ("OverSample", scene.overSample);
    host.set ("HiFidel", scene.hiFidel ? 1.0f : 0.0f);
    host.set ("TypeCircle", scene.circle ? 1.0f : 0.0f);
    host.set ("Shift", 150.5f);
    host.set ("..", 240.0f);
    host.set (":", 270.0f);
    host.set ("Smooth", scene.smooth);
    host.set ("VeloShift", 1.0f);
    host.set ("subBass", 0.3f);
    host.set ("Glide", 40.0f);
    host.set ("Q", 0.4f);
    host.set ("Release", scene.release); // 0.5: 0.1 s at x4
    host.set ("ReleaseFilter", 20.0f);
    host.set ("LFOAmount1", 0.7f);
    host.set ("Mod_LFO1_Freq", 0.3f);
    host.set ("Mod_LFO2_Shift", 0.02f); // a processor LFO moves the row read, block by block
    host.set ("LFOAmount2", 0.5f);
    processor.rebookModulationMatrices();

    const auto events = sceneEvents (scene.blockSize);
    testing_helpers::BitPatternHash output, tables;
    auto silentBlocks = 0;

    const auto blockAt = [&scene] (int milliseconds) { return atMs (milliseconds) / scene.blockSize; };

    for (int block = 0; block < sceneLength / scene.blockSize; ++block)
    {
        // The picture changes while the tables are still moving, and again once they have come to rest in silence.
        if (block == blockAt (60) || block == blockAt (600))
            writeGrid (processor, block);

        // The LFO stops moving the row, so that the tables come to rest.
        if (block == blockAt (300))
            host.set ("Mod_LFO2_Shift", 0.0f);

        // One block on channel 0 alone, after which each channel of a stereo output keeps its own filters.
        if (block == blockAt (200) && scene.channels == 2)
        {
            juce::AudioBuffer<float> single (1, scene.blockSize);
            juce::MidiBuffer none;
            processor.processBlock (single, none);
            output.add (single.getReadPointer (0), scene.blockSize);
        }

        const auto found = events.find (block);
        const auto& buffer =
            host.process (scene.blockSize, found != events.end() ? found->second : std::vector<Event>{});

        auto silent = processor.synth.allVoicesIdle();

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            output.add (buffer.getReadPointer (channel), buffer.getNumSamples());

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                silent = silent && buffer.getSample (channel, i) == 0.0f;
        }

        for (const auto& table : processor.wavetableBuffers)
            tables.add (table.getReadPointer (0), table.getNumSamples());

        silentBlocks += silent ? 1 : 0;
    }

    return { output.value, tables.value, silentBlocks };
}
} // namespace

TEST (BlockWorkSkips, EverySkipGivesTheSamplesAndTablesOfTheWorkItSkips)
{
    for (const auto& scene : scenes)
    {
        SCOPED_TRACE (scene.name);
        const auto work = renderScene (scene, false, false);

        // Silence that lasts, and sound after it: otherwise the comparison would guard nothing.
        const auto blocks = sceneLength / scene.blockSize;
        EXPECT_GT (work.silentBlocks, blocks / 4);
        EXPECT_LT (work.silentBlocks, blocks * 9 / 10);

        for (const auto& [keepReads, skipSilence] : { std::pair{ true, false }, { false, true }, { true, true } })
        {
            SCOPED_TRACE (juce::String ("grid reads kept: ") + (keepReads ? "yes" : "no")
                          + ", silence skipped: " + (skipSilence ? "yes" : "no"));
            const auto skipped = renderScene (scene, keepReads, skipSilence);

            EXPECT_EQ (skipped.output, work.output);
            EXPECT_EQ (skipped.tables, work.tables);
            EXPECT_EQ (skipped.silentBlocks, work.silentBlocks);
        }
    }
}

// When the audio thread makes the picture's passes for an offline render, block by block.
#include "processor/picture/OfflinePassSchedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Stands for a block rendered without a timeline position.
constexpr auto none = std::nullopt;

// One call to isPassDue, given in the order numSamples, swaps, timelineSample, with the answer
// expected.
struct Block
{
    int numSamples;
    // A count that changes whenever a picture is swapped in or dropped; a pass is due at the first
    // block that sees a new value, as 1 and then 3 show in the second case.
    std::uint32_t swaps;
    std::optional<juce::int64> timelineSample;
    bool due;
    bool realTimeBefore = false; // a real-time block comes first
};
} // namespace

TEST (OfflinePassSchedule, APassIsDueAtTheFirstBlockAfterAChangeAndOncePerStretchOfTime)
{
    struct Case
    {
        const char* name;
        std::vector<Block> blocks; // at 1 kHz: passes 33 samples apart
    };

    // Without a running timeline, samples are counted from the start of the block that made the
    // last pass: in the first case the 40-sample block starts 40 after its pass and is due, the
    // 32-sample one likewise, then the next starts 32 past and is not, the one after 33 past and
    // is.
    const Case cases[]{
        { "a standing timeline: once 33 samples have been rendered since the last pass",
          { { 10, 0, none, true },
            { 10, 0, none, false },
            { 10, 0, none, false },
            { 10, 0, none, false }, // 30 samples since the pass
            { 40, 0, none, true },
            { 32, 0, none, true },
            { 1, 0, none, false },
            { 1, 0, none, true } } },
        { "a picture swapped in or dropped",
          { { 10, 0, none, true }, { 10, 1, none, true }, { 10, 1, none, false }, { 10, 3, none, true } } },
        { "a real-time block between offline ones",
          { { 10, 0, none, true }, { 10, 0, none, true, true }, { 10, 0, none, false } } },
        { "a running timeline: at each block that starts in another stretch of 33 samples",
          { { 10, 0, 0, true },
            { 10, 0, 10, false },
            { 10, 0, 32, false },
            { 10, 0, 33, true },
            { 100, 0, 65, false },
            { 10, 0, 66, true },
            { 10, 0, 40, true } } },
        { "before the timeline's start, the stretches are whole too",
          { { 1, 0, -34, true }, { 1, 0, -33, true }, { 1, 0, -1, false }, { 1, 0, 0, true } } },
        { "a timeline that reports playing but stands: as a standing one",
          { { 10, 0, 7, true },
            { 10, 0, 7, false },
            { 10, 0, 7, false },
            { 10, 0, 7, false },
            { 40, 0, 7, true },
            { 32, 0, 7, true },
            { 1, 0, 7, false },
            { 1, 0, 7, true } } },
        { "a loop shorter than a stretch: once 33 samples have been rendered since the last pass",
          { { 10, 0, 0, true },
            { 10, 0, 10, false },
            { 10, 0, 20, false },
            { 10, 0, 0, false },
            { 10, 0, 10, true },
            { 10, 0, 20, false } } },
        { "renders far longer than a counter of samples holds, on a timeline that stands, then without one",
          { { 1 << 30, 0, 5, true },
            { 1 << 30, 0, 5, true },
            { 1 << 30, 0, 5, true },
            { 1 << 30, 0, 5, true },
            { 1 << 30, 0, 5, true },
            { 1, 0, none, true },
            { 1, 0, none, false } } },
        { "the timeline stopping and starting",
          { { 10, 0, 5, true },
            { 10, 0, none, false },
            { 13, 0, none, false },
            { 10, 0, none, true }, // 33 samples since the pass, counted on the running timeline too
            { 10, 0, 6, true },
            { 10, 0, 7, false } } },
    };

    // On a running timeline the stretch is the position divided by 33 and floored: 33 and 66 start
    // stretches 1 and 2, 40 is back in 1 and due, and -34, -33, -1 fall in -2, -1, -1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OfflinePassSchedule schedule;
        schedule.prepare (1000.0);
        // 33 ms at 1 kHz is the 33-sample spacing every case assumes.
        ASSERT_EQ (schedule.interval(), 33);

        for (size_t i = 0; i < c.blocks.size(); ++i)
        {
            const auto& block = c.blocks[i];
            // The real-time block is reported before this block's question, so in the third case
            // the second block is due after only 10 samples.
            if (block.realTimeBefore)
                schedule.realTimeBlock();

            EXPECT_EQ (schedule.isPassDue (block.numSamples, block.swaps, block.timelineSample), block.due)
                << "block " << i;
        }
    }
}

TEST (OfflinePassSchedule, PrepareStartsAfreshAt33MillisecondsApart)
{
    OfflinePassSchedule schedule;
    schedule.prepare (44100.0);
    // 33 ms at 44100 Hz is about 1455.3 samples, giving 1455; at 48000 Hz it is exactly 1584.
    EXPECT_EQ (schedule.interval(), 1455);
    EXPECT_TRUE (schedule.isPassDue (512, 0, none));
    EXPECT_FALSE (schedule.isPassDue (512, 0, none));

    schedule.prepare (48000.0);
    EXPECT_EQ (schedule.interval(), 1584);
    EXPECT_TRUE (schedule.isPassDue (512, 0, none)) << "the first block after prepare";
    EXPECT_FALSE (schedule.isPassDue (512, 0, none));
    EXPECT_FALSE (schedule.isPassDue (512, 0, none));
    // Three blocks of 512 after the pass make 1536, short of 1584; counting the 512 rendered
    // before prepare would make 2048 and a pass due.
    EXPECT_FALSE (schedule.isPassDue (512, 0, none)) << "the samples before prepare do not count";

    schedule.prepare (1.0);
    // 33 ms at 1 Hz is below one sample, yet the interval stays at 1.
    EXPECT_EQ (schedule.interval(), 1) << "never zero";
}

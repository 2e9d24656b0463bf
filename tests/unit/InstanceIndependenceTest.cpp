// Instances share no lock, and a picture load never waits for a render: an instance held inside its render while
// pictures, states and programs are loaded into it keeps every other instance rendering, and the loads return at
// once. The tables the voices read stay whole for the rest of their stretch; the next stretch finds them cleared.
// Structural: a hook holds the audio thread inside a stretch, no clock decides anything. Meant for ThreadSanitizer
// as well.
#include "PictureFixtures.h"
#include "ProcessorHarness.h"

#include <atomic>
#include <thread>

using namespace block_testing;
using namespace picture_fixtures;

namespace
{
/** Holds a processor's audio thread inside the render stretch after it is armed, until let go. */
class StretchGate
{
public:
    explicit StretchGate (OstrelAudioProcessor& processor)
    {
        processor.renderStretchHook = [this]
        {
            ++stretches;

            if (!armed.exchange (false))
                return;

            held = true;
            while (!released)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            held = false;
        };
    }

    void arm() { armed = true; }
    bool waitUntilHeld() const
    {
        return waitUntil ([this] { return held.load(); });
    }
    bool isHeld() const { return held; }
    void release() { released = true; }

    static bool waitUntil (const std::function<bool()>& condition)
    {
        // Long enough for a loaded machine under ThreadSanitizer; a hold is decided by the hook, never by this.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return true;
    }

    std::atomic<int> stretches{ 0 };

private:
    std::atomic<bool> armed{ false }, held{ false }, released{ false };
};

/** An instance with a picture whose tables sound, rendering a held chord block after block on a thread of its own. */
struct PlayingInstance
{
    explicit PlayingInstance (const juce::String& picture) : host (48000.0, 256)
    {
        host.processor->loadFile (picture, false);
        host.processor->updateImageManupulations();
        host.set ("Shift", 200.0f);
    }

    void start()
    {
        audio = std::thread (
            [this]
            {
                for (int block = 0; !stop; ++block)
                {
                    host.process (256,
                                  block == 0 ? std::vector<Event>{ noteOn (0, 48), noteOn (0, 55) }
                                             : std::vector<Event>{});
                    ++blocks;
                }
            });
    }

    ~PlayingInstance() { finish(); }

    void finish()
    {
        stop = true;
        if (audio.joinable())
            audio.join();
    }

    ProcessorHarness host;
    std::atomic<int> blocks{ 0 };
    std::atomic<bool> stop{ false };
    std::thread audio;
};

/** Runs its work when it goes out of scope: lets a held audio thread go and joins it, should an assertion end the
    test early. */
struct AtScopeEnd
{
    std::function<void()> work;
    ~AtScopeEnd() { work(); }
};

bool everyTableIsSilent (const OstrelAudioProcessor& processor)
{
    for (int i = 0; i < OstrelAudioProcessor::numVoices; ++i)
        for (auto v : tableCopy (processor, i))
            if (v != 0.0f)
                return false;
    return true;
}

std::vector<std::vector<float>> everyTable (const OstrelAudioProcessor& processor)
{
    std::vector<std::vector<float>> tables;
    for (int i = 0; i < OstrelAudioProcessor::numVoices; ++i)
        tables.push_back (tableCopy (processor, i));
    return tables;
}
} // namespace

TEST (InstanceIndependence, OneHeldInItsRenderWhileItLoadsPicturesKeepsNoOtherInstanceWaiting)
{
    const auto first = writePng ("first.png", noisePicture (96, 64, juce::Image::RGB, 31));
    const auto second = writePng ("second.png", noisePicture (64, 96, juce::Image::RGB, 32));

    // A state naming a picture, and a program with one and one without.
    juce::MemoryBlock state;
    {
        OstrelAudioProcessor saved;
        saved.loadFile (second, false);
        saved.getStateInformation (state);
    }

    PlayingInstance others[2]{ PlayingInstance (first), PlayingInstance (second) };
    PlayingInstance loading (first);
    auto& processor = *loading.host.processor;

    int pictured = 0, plain = 0;
    for (auto* index : { &pictured, &plain })
    {
        auto program = processor.makeProgramFromCurrentSettings (index == &pictured ? "Pictured" : "Plain");
        program.imagePath = index == &pictured ? second : juce::String();
        const juce::ScopedLock lock (processor.programsLock);
        processor.programs.push_back (program);
        *index = (int) processor.programs.size();
    }

    StretchGate gate (processor);
    const AtScopeEnd letGo{ [&]
                            {
                                gate.release();
                                for (auto& other : others)
                                    other.finish();
                                loading.finish();
                            } };
    gate.arm();
    for (auto& other : others)
        other.start();
    loading.start();
    ASSERT_TRUE (gate.waitUntilHeld());
    const auto tablesInTheStretch = everyTable (processor);

    // Should a load wait for the render after all, the hold is let go, so that the test fails instead of hanging.
    std::atomic<bool> loadsDone{ false }, loadsWaited{ false };
    std::thread watchdog (
        [&]
        {
            if (!StretchGate::waitUntil ([&] { return loadsDone.load(); }))
            {
                loadsWaited = true;
                gate.release();
            }
        });

    // This thread is the held instance's message thread; a host's thread restores its state and changes programs.
    processor.loadFile (second, false);
    testing_helpers::onOwnThread (
        [&]
        {
            processor.setStateInformation (state.getData(), (int) state.getSize());
            processor.setCurrentProgram (pictured);
            processor.setCurrentProgram (plain);
            processor.setCurrentProgram (pictured);
        });
    processor.loadFile (first, false);
    loadsDone = true;
    watchdog.join();

    EXPECT_FALSE (loadsWaited) << "the loads waited for the held render";
    EXPECT_TRUE (gate.isHeld());
    EXPECT_EQ (everyTable (processor), tablesInTheStretch) << "the voices' tables stay whole inside their stretch";

    // Still held: the other instances go on rendering.
    constexpr int blocksMeanwhile = 20;
    const int before[2]{ others[0].blocks.load(), others[1].blocks.load() };
    EXPECT_TRUE (StretchGate::waitUntil (
        [&]
        {
            return others[0].blocks.load() >= before[0] + blocksMeanwhile
                   && others[1].blocks.load() >= before[1] + blocksMeanwhile;
        }));
    EXPECT_TRUE (gate.isHeld());

    // Let go, the held instance finishes its block and renders on, with the picture last loaded.
    gate.release();
    const auto blocksHeld = loading.blocks.load();
    EXPECT_TRUE (StretchGate::waitUntil ([&] { return loading.blocks.load() > blocksHeld + 2; }));

    for (auto& other : others)
        other.finish();
    loading.finish();

    EXPECT_EQ (processor.getImagePath(), first);
}

// A load during a block asks the audio thread to clear the tables: the stretch it lands in renders from whole tables,
// the next stretch of the same block from cleared ones, as when a load waited for the stretch to end.
TEST (InstanceIndependence, ALoadDuringABlockClearsTheTablesBetweenTwoOfItsStretches)
{
    const auto first = writePng ("first.png", noisePicture (96, 64, juce::Image::RGB, 33));
    const auto second = writePng ("second.png", noisePicture (64, 96, juce::Image::RGB, 34));

    PlayingInstance instance (first);
    auto& processor = *instance.host.processor;
    instance.host.process (256, { noteOn (0, 48) });
    ASSERT_FALSE (everyTableIsSilent (processor));

    // The block to come renders in two stretches, cut by the controller at 128; the first is held.
    StretchGate gate (processor);
    std::vector<bool> silentAtStretch;
    auto holdFirst = std::move (processor.renderStretchHook);
    processor.renderStretchHook = [&]
    {
        silentAtStretch.push_back (everyTableIsSilent (processor));
        holdFirst();
    };

    gate.arm();
    std::thread audio ([&] { instance.host.process (256, { noteOn (0, 55), controller (128, 1, 64) }); });
    const AtScopeEnd letGo{ [&]
                            {
                                gate.release();
                                if (audio.joinable())
                                    audio.join();
                            } };
    ASSERT_TRUE (gate.waitUntilHeld());
    const auto tablesInTheStretch = everyTable (processor);

    processor.loadFile (second, false);

    EXPECT_EQ (everyTable (processor), tablesInTheStretch);
    gate.release();
    audio.join();

    ASSERT_EQ (silentAtStretch.size(), 2u);
    EXPECT_FALSE (silentAtStretch[0]);
    EXPECT_TRUE (silentAtStretch[1]) << "the next stretch renders from cleared tables";

    // Between blocks, and in a processor that is not run at all, a load clears the tables at once.
    instance.host.process (256);
    ASSERT_FALSE (everyTableIsSilent (processor));
    processor.loadFile (first, false);
    EXPECT_TRUE (everyTableIsSilent (processor));
}

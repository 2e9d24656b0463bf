#include "ProcessorHarness.h"

#include <atomic>
#include <thread>

using namespace block_testing;

namespace
{
using WrapperType = juce::AudioProcessor::WrapperType;

/** A harness whose processor is of the wrapper type given, as the wrapper that builds it makes it. */
std::unique_ptr<ProcessorHarness> harnessOfType (WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto host = std::make_unique<ProcessorHarness>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return host;
}

/** Host samples from a step down at the render path's input (a note cut off by a zero release while its second
    oscillator holds a steady level) to the output's crossing of half the level before the step, with the crossing
    found between two samples. A path without delay gives 0. */
double measuredOutputDelay (ProcessorHarness& host, int overSampleChoice)
{
    useSecondOscillatorOnly (host, 2); // square: half a cycle of one level at this pitch
    host.set ("Octave", 0.0f);
    host.set ("OverSample", (float) overSampleChoice);
    host.set ("Attack", 0.0f);
    host.set ("Decay", 0.0f);
    host.set ("Sustain", 1.0f);
    host.set ("Release", 0.0f);
    host.set ("AttackFilter", 0.0f);
    host.set ("DecayFilter", 0.0f);
    host.set ("SustainFilter", 1.0f);

    host.process (256, { noteOn (0, 0) });
    for (int i = 0; i < 40; ++i)
        host.process (256); // the filter envelope opens and settles

    constexpr int stepAt = 100;
    const auto& block = host.process (256, { noteOff (stepAt, 0) });
    const auto level = block.getSample (0, stepAt - 1);
    EXPECT_GT (std::abs (level), 0.05f);

    std::vector<float> samples (block.getReadPointer (0), block.getReadPointer (0) + 256);
    const auto half = std::abs (level) * 0.5f;
    for (int n = stepAt; n < 256; ++n)
    {
        const auto before = std::abs (samples[(size_t) n - 1]), after = std::abs (samples[(size_t) n]);
        if (after < half)
            return (float) (n - 1 - stepAt) + (before - half) / (before - after) + 0.5;
    }
    return -1.0;
}
} // namespace

TEST (OutputLatency, IsTheDelayOfAStepThroughTheRenderPathAndFollowsTheChoice)
{
    for (const auto choice : { 0, 1, 2 })
    {
        SCOPED_TRACE ("OverSample choice " + std::to_string (choice));
        ProcessorHarness host (48000.0, 256);
        const auto measured = measuredOutputDelay (host, choice);

        // The choice changed after the host prepared: the message thread tells the host.
        EXPECT_TRUE (
            testing_helpers::waitFor ([&] { return std::abs (host.processor->getLatencySamples() - measured) <= 2.0; },
                                      2000))
            << "reported " << host.processor->getLatencySamples() << ", measured " << measured;
    }

    // A host that prepares again is told at once.
    ProcessorHarness host;
    host.set ("OverSample", 2.0f);
    host.processor->prepareToPlay (44100.0, 128);
    EXPECT_EQ (host.processor->getLatencySamples(), OstrelAudioProcessor::outputLatencyForStage (3));
}

TEST (OutputLatency, IsMarkedForTheMessageThreadWhenTheChoiceChangesOnAnotherThread)
{
    ProcessorHarness host;
    const auto prepared = host.processor->getLatencySamples();
    EXPECT_EQ (prepared, OstrelAudioProcessor::outputLatencyForStage (2)) << "the default choice is x4";

    std::thread audio ([&] { host.set ("OverSample", 0.0f); });
    audio.join();
    EXPECT_EQ (host.processor->getLatencySamples(), prepared) << "not on the thread that changed it";
    EXPECT_TRUE (testing_helpers::waitFor (
        [&] { return host.processor->getLatencySamples() == OstrelAudioProcessor::outputLatencyForStage (1); },
        2000));
}

// Hosts read the latency once prepareToPlay returns, and many prepare on a thread of their own.
TEST (OutputLatency, IsKnownWhenAPrepareOnAHostThreadReturns)
{
    const std::pair<float, int> stages[] = { { 0.0f, 20 }, { 1.0f, 26 }, { 2.0f, 27 } };

    for (const auto& [choice, latency] : stages)
    {
        SCOPED_TRACE ("OverSample choice " + std::to_string (choice));
        const auto processor = std::make_unique<OstrelAudioProcessor>();
        testing_helpers::setRaw (*processor, "OverSample", choice);

        testing_helpers::onOwnThread ([&] { processor->prepareToPlay (48000.0, 256); });
        EXPECT_EQ (processor->getLatencySamples(), latency);
    }
}

// A host thread preparing again and again while the message thread reports changes of the choice: both write the
// framework's latency field, and the last report is of the last choice.
TEST (OutputLatency, PreparesOnAHostThreadAndReportsFromTheMessageThreadDoNotMeet)
{
    for (const auto type : { juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_VST3 })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (type));
        const auto harness = harnessOfType (type);
        auto& host = *harness;
        std::atomic<bool> preparing{ true };

        std::thread hostThread (
            [&]
            {
                for (int i = 0; i < 100; ++i)
                    host.processor->prepareToPlay (48000.0, 256);
                preparing = false;
            });

        // The job is run here at once rather than by the message thread's timer, so that the reports keep meeting
        // the prepares.
        for (int i = 0; preparing.load(); ++i)
        {
            host.set ("OverSample", (float) (i % 3));
            host.processor->messageThreadJobs.runMarkedJobs();
        }

        hostThread.join();
        host.set ("OverSample", 2.0f);
        EXPECT_TRUE (testing_helpers::waitFor (
            [&] { return host.processor->getLatencySamples() == OstrelAudioProcessor::outputLatencyForStage (3); },
            2000));
    }
}

namespace
{
/** A host that answers the first latency change it is told of by preparing the plug-in again on a thread of its own
    and waiting for it, as a VST3 host may from inside restartComponent, which the wrapper calls at once on the
    message thread. */
struct PreparingHost : public juce::AudioProcessorListener
{
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (!details.latencyChanged || answered.exchange (true))
            return;

        std::thread prepare ([processor] { processor->prepareToPlay (48000.0, 256); });
        prepare.join();
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    std::atomic<bool> answered{ false };
};
} // namespace

// Telling the host the latency holds no lock of ours, so a host that prepares on another thread meanwhile and waits
// for it is never kept waiting: whichever thread tells the host first.
TEST (OutputLatency, AHostThatPreparesOnAnotherThreadWhenToldIsNeverKeptWaiting)
{
    for (const auto fromMessageThread : { true, false })
    {
        SCOPED_TRACE (fromMessageThread ? "told by the message thread's job" : "told by a prepare on a host thread");
        ProcessorHarness host;
        PreparingHost answering;
        juce::AudioProcessor& plugin = *host.processor; // its image thread has listeners too
        plugin.addListener (&answering);
        host.set ("OverSample", 0.0f);

        if (fromMessageThread)
            host.processor->messageThreadJobs.runMarkedJobs();
        else
            testing_helpers::onOwnThread ([&] { host.processor->prepareToPlay (48000.0, 256); });

        EXPECT_TRUE (answering.answered.load());
        EXPECT_EQ (host.processor->getLatencySamples(), OstrelAudioProcessor::outputLatencyForStage (1));
        plugin.removeListener (&answering);
    }
}

// An LV2 host's wrapper reads the latency on the audio thread after every block and prepares only while no block
// runs; the choice may change on the message thread (the editor) or on the audio thread (the host's controls).
TEST (OutputLatency, AnLv2HostReadsItOnTheAudioThreadAfterEveryBlockWhileTheChoiceChanges)
{
    const auto host = harnessOfType (juce::AudioProcessor::wrapperType_LV2);
    auto& processor = *host->processor;
    ASSERT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_LV2);

    std::atomic<bool> playing{ true };
    std::atomic<int> latenciesOfNoStage{ 0 };

    std::thread audio (
        [&]
        {
            for (int block = 0; block < 600; ++block)
            {
                // As the wrapper sets the host's parameter values before the block.
                if (block % 5 == 0)
                    host->set ("OverSample", (float) (block / 5 % 3));

                // Never while a block runs, on a thread of the host's.
                if (block % 50 == 25)
                    testing_helpers::onOwnThread ([&] { processor.prepareToPlay (48000.0, 256); });

                host->process (256);

                // As the wrapper writes its latency port.
                const auto latency = processor.getLatencySamples();
                if (latency != 20 && latency != 26 && latency != 27)
                    ++latenciesOfNoStage;
            }

            playing = false;
        });

    for (int i = 0; playing.load(); ++i)
    {
        host->set ("OverSample", (float) (i % 3));
        processor.messageThreadJobs.runMarkedJobs();
        std::this_thread::yield();
    }

    audio.join();
    EXPECT_EQ (latenciesOfNoStage.load(), 0);

    // Once the choice has settled, the next block tells it.
    host->set ("OverSample", 1.0f);
    host->process (256);

    for (const auto choice : { 2, 0, 1 })
    {
        host->set ("OverSample", (float) choice);
        processor.messageThreadJobs.runMarkedJobs();
        EXPECT_NE (processor.getLatencySamples(), OstrelAudioProcessor::outputLatencyForStage (choice + 1))
            << "not before the block";
        host->process (256);
        EXPECT_EQ (processor.getLatencySamples(), OstrelAudioProcessor::outputLatencyForStage (choice + 1));
    }
}

// One thread writes at a time and none waits: a thread that asks while another writes leaves the write to it, and
// that writer writes again, reading the value afresh.
TEST (OutputLatencyReport, AWriteAskedForWhileOneIsInFlightIsLeftToItsWriter)
{
    int due = 1, written = 0, writes = 0;
    auto otherThreadWrote = true;
    OutputLatencyReport* report = nullptr;

    OutputLatencyReport latency (
        [&]
        {
            written = due;
            if (++writes == 1)
            {
                due = 2;
                testing_helpers::onOwnThread ([&] { otherThreadWrote = report->write(); });
            }
        });
    report = &latency;

    EXPECT_TRUE (latency.write());
    EXPECT_FALSE (otherThreadWrote);
    EXPECT_EQ (writes, 2);
    EXPECT_EQ (written, 2);

    EXPECT_TRUE (latency.write()) << "the claim was let go";
    EXPECT_EQ (writes, 3);
}

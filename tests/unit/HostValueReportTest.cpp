#include "RoutingStateFixtures.h"
#include "TestPlayHead.h"

#include <map>
#include <memory>
#include <set>

using namespace routing_fixtures;

namespace
{
/** What a plug-in wrapper hears as one of the processor's listeners: the last value reported for each parameter
    index. The LV2 wrapper tells its host a parameter's value only when it hears it here. */
class WrapperEar : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const juce::ScopedLock lock (heardLock);
        heard[index] = value;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> take()
    {
        const juce::ScopedLock lock (heardLock);
        return std::exchange (heard, {});
    }

private:
    juce::CriticalSection heardLock;
    std::map<int, float> heard;
};

/** A processor made as that format's wrapper makes it. */
std::unique_ptr<OstrelAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<OstrelAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

std::vector<float> parameterValues (OstrelAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** What a host does that sets every parameter at once. */
enum class HostEvent
{
    prepare,
    restore,
    program
};

const char* nameOf (HostEvent event)
{
    return event == HostEvent::prepare ? "prepare" : event == HostEvent::restore ? "restore" : "program";
}

/** A state and a preset that move a few parameters (a matrix cell among them) and keep every other one. */
const std::map<juce::String, double> movedValues{
    { "Attack", 42.0 }, { "Type", 2.0 }, { "Octave", 3.0 }, { "Mod_LFO1_Rotate", 1.0 }
};

juce::MemoryBlock stateWithMovedValues()
{
    OstrelAudioProcessor donor;
    for (const auto& [id, value] : movedValues)
        testing_helpers::setRaw (donor, id, (float) value);

    juce::MemoryBlock state;
    donor.getStateInformation (state);
    return state;
}

void happen (HostEvent event, OstrelAudioProcessor& processor, const juce::MemoryBlock& state)
{
    switch (event)
    {
        case HostEvent::prepare:
            processor.setPlayConfigDetails (0, 2, 48000.0, 256);
            processor.prepareToPlay (48000.0, 256);
            break;
        case HostEvent::restore:
            processor.setStateInformation (state.getData(), (int) state.getSize());
            break;
        case HostEvent::program:
            processor.setCurrentProgram (1);
            break;
    }
}

/** Eight blocks of a chord after a prepare, with the grid filled as the image thread fills it from a picture and
    the second oscillator on. */
std::vector<float> soundOf (OstrelAudioProcessor& processor)
{
    testing_helpers::fillGridWithPattern (processor);
    testing_helpers::setRaw (processor, "subBass", 0.5f);
    processor.setPlayConfigDetails (0, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    testing_helpers::TestPlayHead playHead;
    processor.setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (2, 256);
    std::vector<float> sound;

    for (int block = 0; block < 8; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            for (const auto note : { 48, 55, 64 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            sound.insert (sound.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + 256);
    }

    processor.setPlayHead (nullptr);
    return sound;
}
} // namespace

// The LV2 wrapper answers no host's request for values: after a prepare, a restore or a program it must hear every
// parameter, or its host shows zero for each one that did not move. Other formats' wrappers hear only what moved.
TEST (HostValueReport, TheLv2WrapperHearsEveryParameterOtherWrappersOnlyTheOnesThatMoved)
{
    writePresetsFile (presetsText ({ presetObject ("Moved", movedValues) }));
    const auto state = stateWithMovedValues();

    for (const auto event : { HostEvent::prepare, HostEvent::restore, HostEvent::program })
    {
        const auto lv2 = makeProcessor (juce::AudioProcessor::wrapperType_LV2);
        const auto vst3 = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        const auto before = parameterValues (*vst3);
        ASSERT_EQ (parameterValues (*lv2), before);

        // The processor is also a thread, with listeners of its own.
        auto& lv2Processor = static_cast<juce::AudioProcessor&> (*lv2);
        auto& vst3Processor = static_cast<juce::AudioProcessor&> (*vst3);
        WrapperEar lv2Ear, vst3Ear;
        lv2Processor.addListener (&lv2Ear);
        vst3Processor.addListener (&vst3Ear);

        happen (event, *lv2, state);
        happen (event, *vst3, state);

        const auto after = parameterValues (*lv2);
        ASSERT_EQ (parameterValues (*vst3), after) << nameOf (event);

        std::set<int> moved;
        for (int i = 0; i < (int) after.size(); ++i)
            if (after[(size_t) i] != before[(size_t) i])
                moved.insert (i);

        EXPECT_EQ (moved.empty(), event == HostEvent::prepare) << nameOf (event);

        const auto heardByLv2 = lv2Ear.take();
        EXPECT_EQ (heardByLv2.size(), after.size()) << nameOf (event);
        for (const auto& [index, value] : heardByLv2)
            EXPECT_EQ (value, after[(size_t) index]) << nameOf (event) << ", parameter " << index;

        std::set<int> heardByVst3;
        for (const auto& entry : vst3Ear.take())
            heardByVst3.insert (entry.first);
        EXPECT_EQ (heardByVst3, moved) << nameOf (event);

        lv2Processor.removeListener (&lv2Ear);
        vst3Processor.removeListener (&vst3Ear);
    }
}

// The report reaches the parameters' own listeners too (the tree, the latency report, the matrix cell watch): it
// must leave the state, the undo history, the routing and so the sound exactly as in any other format.
TEST (HostValueReport, LeavesStateUndoHistoryAndSoundAsInOtherFormats)
{
    writePresetsFile (presetsText ({ presetObject ("Moved", movedValues) }));
    const auto state = stateWithMovedValues();

    for (const auto event : { HostEvent::prepare, HostEvent::restore, HostEvent::program })
    {
        const auto lv2 = makeProcessor (juce::AudioProcessor::wrapperType_LV2);
        const auto vst3 = makeProcessor (juce::AudioProcessor::wrapperType_VST3);

        for (auto* processor : { lv2.get(), vst3.get() })
        {
            processor->setPlayConfigDetails (0, 2, 48000.0, 256);
            processor->prepareToPlay (48000.0, 256);
            happen (event, *processor, state);
        }

        // The message thread's jobs (matrix bookings, the latency report) run meanwhile.
        testing_helpers::waitFor ([] { return false; }, 300);

        for (auto* processor : { lv2.get(), vst3.get() })
            EXPECT_FALSE (processor->undoManager.canUndo()) << nameOf (event);

        EXPECT_TRUE (lv2->valueTreeState.copyState().isEquivalentTo (vst3->valueTreeState.copyState()))
            << nameOf (event);

        const auto lv2Sound = soundOf (*lv2);
        EXPECT_GT (testing_helpers::peak (lv2Sound), 1.0e-5f) << nameOf (event);
        EXPECT_EQ (lv2Sound, soundOf (*vst3)) << nameOf (event);

        // In an LV2 host the blocks tell a changed latency, so it is compared once both have rendered.
        EXPECT_EQ (lv2->getLatencySamples(), vst3->getLatencySamples()) << nameOf (event);
    }
}

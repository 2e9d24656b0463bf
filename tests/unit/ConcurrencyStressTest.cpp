// Everything the message thread does to a playing processor, at once, for a couple of seconds: the audio thread
// renders notes, the image thread redraws the picture, and the message thread loads pictures, books matrix cells,
// registers controls, switches programs, saves presets and saves and restores state. Meant for ThreadSanitizer,
// which must find nothing; in a plain build it still proves that the blocks stay finite throughout.
#include "PictureFixtures.h"
#include "ProcessorHarness.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace block_testing;

namespace
{
/** A control that only counts what the audio thread tells it. */
struct CountingControl : public ModulationListener
{
    // Called from the audio thread while the message thread adds and removes this control, so the
    // count is atomic; relaxed order is enough because nothing else is published through it.
    void setModulationValue (float) override { calls.fetch_add (1, std::memory_order_relaxed); }
    std::atomic<int> calls{ 0 };
};

// Counts slider and modulation-select notifications into one total, which is checked to be above
// zero only after the audio thread has joined.
struct CountingGrid : public MySliderChangeListener, public MyModulationSelectChangeListener
{
    void sliderIndexChanged (int) override { ++calls; }
    void modulationIndexChanged (int) override { ++calls; }
    int calls = 0;
};

// The message thread's jobs. numOperations sizes done[], bounds the random choice and sets the
// round-robin phase to 2 * numOperations rounds.
enum Operation
{
    loadGoodPicture,
    loadBadPicture,
    bookMatrixCell,
    registerControl,
    removeControl,
    switchProgram,
    savePreset,
    saveAndRestoreState,
    editorReads,
    numOperations
};

using Clock = std::chrono::steady_clock;
} // namespace

TEST (ConcurrencyStress, MessageThreadWorkMeetsTheAudioAndImageThreadsWithoutRaces)
{
    using namespace picture_fixtures;
    // The square picture matches the grid exactly, and editorReads checks that any valid
    // transformedImage is side pixels wide.
    constexpr int side = OstrelAudioProcessor::gridSize;

    const juce::String goodPictures[]{
        writePng ("noise.png", noisePicture (96, 64, juce::Image::RGB, 1)),
        writeFile ("small.jpg", encodeJpeg (noisePicture (40, 40, juce::Image::RGB, 2))),
        writePng ("square.png", noisePicture (side, side, juce::Image::ARGB, 3)),
    };
    const auto png = encodePng (noisePicture (64, 64, juce::Image::RGB, 4));
    // Four ways for a load to fail: a PNG cut in half, text bytes, an empty file and a path with
    // no file behind it. Each must fail while the other threads keep going.
    const juce::String badPictures[]{
        writeFile ("cut.png", truncated (png, png.getSize() / 2)),
        writeFile ("words.png", juce::MemoryBlock ("not a picture at all", 20)),
        writeFile ("empty.png", {}),
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("gone.png").getFullPathName(),
    };

    // The harness is prepared for 256-sample blocks, but the audio thread asks for up to 599, so
    // many blocks are longer than prepared.
    ProcessorHarness host (48000.0, 256);
    auto& processor = *host.processor;
    // If the image thread were not already running, loading pictures would never exercise redraws.
    // The last expectation checks that it survived.
    ASSERT_TRUE (processor.imageUpdateWanted.load()) << "prepareToPlay sets the image thread going";
    useSecondOscillatorOnly (host, 1);

    // Presets written through the processor's own Save: with a picture, with a damaged one, without one.
    processor.loadFile (goodPictures[0], false);
    host.set ("Shift", 100.0f);
    ASSERT_TRUE (processor.savePreset (processor.makeProgramFromCurrentSettings ("With picture")));
    // Loaded after the good picture, so the next preset records the damaged path.
    processor.loadFile (badPictures[0], false);
    host.set ("Mod_LFO1_Shift", 0.3f);
    ASSERT_TRUE (processor.savePreset (processor.makeProgramFromCurrentSettings ("Damaged picture")));
    auto plain = processor.makeProgramFromCurrentSettings ("No picture");
    // Clearing the path gives a preset that carries no picture at all.
    plain.imagePath = {};
    ASSERT_TRUE (processor.savePreset (plain));

    std::atomic<int> hostMessages{ 0 };
    processor.incomingMidiCallback = [&hostMessages] (const juce::MidiMessage& message)
    {
        // Empty messages are skipped. The count is read only after join and must be above zero.
        if (message.getRawDataSize() > 0)
            hostMessages.fetch_add (1, std::memory_order_relaxed);
    };

    // Audio: notes, controllers, host automation and blocks of every size, some longer than prepared.
    std::atomic<bool> stop{ false };
    std::atomic<bool> audioFinite{ true };
    std::atomic<int> blocks{ 0 };

    std::thread audio (
        [&]
        {
            juce::Random random (11);
            auto* rotate = processor.valueTreeState.getParameter ("Rotate");
            auto* shift = processor.valueTreeState.getParameter ("Shift");
            auto* circle = processor.valueTreeState.getParameter ("TypeCircle");

            while (!stop.load())
            {
                // Sizes run from 0 to 599. A size of 0 renders an empty block, and jmax (1, size)
                // below keeps nextInt's bound positive, so those events land at position 0.
                const auto size = random.nextInt (600);
                std::vector<Event> events;
                for (int n = random.nextInt (4); --n >= 0;)
                {
                    const auto position = random.nextInt (juce::jmax (1, size));
                    // Notes run from 36 to 83. Note-ons and note-offs are drawn independently, so
                    // offs often arrive for notes that are not held.
                    const auto note = 36 + random.nextInt (48);
                    events.push_back (random.nextBool() ? noteOn (position, note, 1 + random.nextInt (127))
                                                        : noteOff (position, note));
                }
                // About one block in eight carries controller 1 or 64 (the sustain pedal) with a
                // value from 0 to 127.
                if (random.nextInt (8) == 0)
                    events.push_back (controller (0, random.nextBool() ? 1 : 64, random.nextInt (128)));

                // Normalised values set from the audio thread itself, as host automation arrives.
                // The circle switch flips in roughly one block in fifty.
                rotate->setValue (random.nextFloat());
                shift->setValue (random.nextFloat());
                if (random.nextInt (50) == 0)
                    circle->setValue (random.nextBool() ? 1.0f : 0.0f);

                const auto& output = host.process (size, events);

                // Every sample of every channel is scanned, and one non-finite value clears the
                // flag for good.
                for (int channel = 0; channel < output.getNumChannels(); ++channel)
                    for (int i = 0; i < output.getNumSamples(); ++i)
                        if (!std::isfinite (output.getSample (channel, i)))
                            audioFinite.store (false);

                blocks.fetch_add (1);
            }
        });

    // Message thread: this one, with its dispatch loop running now and then, as in a host.
    CountingControl controls[3];
    CountingGrid grid;
    processor.addSliderChangeListener (&grid);
    processor.addModulationChangeListener (&grid);

    int done[numOperations]{};
    juce::Random random (12);
    std::vector<float> scope (OstrelAudioProcessor::scopeSize), wave (OstrelAudioProcessor::wavetableSize);
    bool displaysFinite = true;
    const auto end = Clock::now() + std::chrono::seconds (2);

    // The loop runs for at least two seconds and at least 2 * numOperations rounds, so on a slow
    // machine the round-robin still finishes and every done[] count reaches 2.
    for (int round = 0; Clock::now() < end || round < 2 * numOperations; ++round)
    {
        // Every operation in turn twice first, then at random.
        const auto operation = round < 2 * numOperations ? round % numOperations : random.nextInt (numOperations);

        switch (operation)
        {
            case loadGoodPicture:
                processor.loadFile (goodPictures[random.nextInt (3)], random.nextBool());
                break;

            case loadBadPicture:
                processor.loadFile (badPictures[random.nextInt (4)], false);
                break;

            case bookMatrixCell:
            {
                const auto type = static_cast<ModType> (random.nextInt (3));
                // Cells are laid out four per row, so row 2, column 3 is index 11 of the chosen
                // type's list.
                const auto& cells = type == ModType::LFO   ? processor.lfoMatrixConfigs
                                    : type == ModType::Env ? processor.envMatrixConfigs
                                                           : processor.midiMatrixConfigs;
                const auto row = random.nextInt (numModulationTargets);
                const auto column = random.nextInt (4);
                // Half the bookings are exactly zero. The rest fall in [-1, 1).
                const auto value = random.nextBool() ? 0.0f : random.nextFloat() * 2.0f - 1.0f;
                // The parameter is set as a host would set it, then the processor is told directly
                // and the target is rebooked, all while blocks render.
                host.set (cells[(size_t) (row * 4 + column)].paramID, value);
                processor.modulationMatrixRowCheckValues (type, row, column, value);
                processor.setParameterForModulation (processor.modulationTargetIds[row]);
                break;
            }

            case registerControl:
                // The same control may end up on several targets or on one target twice. Removal
                // therefore walks every target.
                processor.addModulationListener (processor.modulationTargetIds[random.nextInt (numModulationTargets)],
                                                 &controls[random.nextInt (3)]);
                break;

            case removeControl:
            {
                auto* control = &controls[random.nextInt (3)];
                for (const auto& id : processor.modulationTargetIds)
                    processor.removeModulationListener (id, control);
                break;
            }

            case switchProgram:
                // The index can equal getNumPrograms(), one past the last program.
                processor.setCurrentProgram (random.nextInt (processor.getNumPrograms() + 1));
                processor.getProgramName (random.nextInt (processor.getNumPrograms()));
                break;

            case savePreset:
                // Only four names are ever used, so saves repeat names.
                processor.savePreset (processor.makeProgramFromCurrentSettings ("Saved " + juce::String (round % 4)));
                break;

            case saveAndRestoreState:
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                // The whole state is saved and restored while the audio and image threads run.
                processor.setStateInformation (state.getData(), (int) state.getSize());
                break;
            }

            case editorReads:
            {
                // What the editor's timers and picture view do on the message thread.
                processor.scopeBuffer.read (scope.data());
                processor.waveDisplayBuffer.read (wave.data());
                for (auto v : scope)
                    displaysFinite = displaysFinite && std::isfinite (v);

                // The acquire load orders the reads of spectrumFftData after the flag. Storing
                // false with release hands the buffer back.
                if (processor.spectrumBlockReady.load (std::memory_order_acquire))
                {
                    for (auto v : processor.spectrumFftData)
                        displaysFinite = displaysFinite && std::isfinite (v);
                    processor.spectrumBlockReady.store (false, std::memory_order_release);
                }

                {
                    // The image is read only under the spin lock the processor holds around
                    // transformedImage.
                    const juce::SpinLock::ScopedLockType lock (processor.spinCriticalSection);
                    if (processor.transformedImage.isValid())
                        displaysFinite = displaysFinite && processor.transformedImage.getWidth() == side;
                }

                // Note-ons go into the keyboard buffer under its lock, as the on-screen keyboard
                // adds them. No note-off ever follows.
                const juce::ScopedLock lock (processor.keyboardMidiLock);
                processor.keyboardMidiBuffer.addEvent (
                    juce::MidiMessage::noteOn (1, 60 + random.nextInt (24), (juce::uint8) 127),
                    0);
                break;
            }

            default:
                break;
        }

        ++done[operation];
        // A one-millisecond dispatch lets messages the processor posted run between operations, as
        // a host's loop would.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // Controls go away only after they removed themselves, as a knob's destructor does.
    for (auto& control : controls)
        for (const auto& id : processor.modulationTargetIds)
            processor.removeModulationListener (id, &control);

    // Stopping comes only after every control has been removed. The audio thread is joined before
    // its counters are read and before the grid stops listening.
    stop.store (true);
    audio.join();
    processor.removeSliderChangeListener (&grid);
    processor.removeModulationChangeListener (&grid);

    for (int operation = 0; operation < numOperations; ++operation)
        EXPECT_GE (done[operation], 2) << "operation " << operation;

    // Twenty blocks in two seconds shows that the audio thread was not starved.
    EXPECT_GT (blocks.load(), 20);
    EXPECT_GT (hostMessages.load(), 0);
    EXPECT_GT (grid.calls, 0);
    EXPECT_TRUE (audioFinite.load());
    EXPECT_TRUE (displaysFinite);
    // Every control was removed from every target, so no listener entry may remain.
    EXPECT_TRUE (processor.modulationListeners.empty());
    EXPECT_TRUE (processor.isThreadRunning());
}

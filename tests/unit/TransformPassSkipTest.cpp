// A transform pass that would draw the grid that is there is skipped: the grid, the picture shown and every sample
// come out as they do with every pass drawn, and a picture that stands still is drawn once.
#include "PictureFixtures.h"
#include "ProcessorHarness.h"

#include <cstring>
#include <functional>

using namespace block_testing;
using namespace picture_fixtures;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** Brightness that changes along every row and from row to row: any move changes what a row reads. */
juce::Image slantedPicture (int seed)
{
    juce::Image picture (juce::Image::RGB, 64, 64, true);

    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const auto level = (juce::uint8) (40 + (x * (11 + seed) + y * 5) % 200);
            picture.setPixelAt (x, y, juce::Colour (level, (juce::uint8) (255 - level), level));
        }

    return picture;
}

/** Adds a program with the picture at path (none when empty) and returns its number. */
int addProgram (OstrelAudioProcessor& processor, const juce::String& path)
{
    auto program = processor.makeProgramFromCurrentSettings (path.isEmpty() ? "Plain" : "Pictured");
    program.imagePath = path;
    const juce::ScopedLock lock (processor.programsLock);
    processor.programs.push_back (program);
    return (int) processor.programs.size();
}

int differingSamples (const std::vector<float>& a, const std::vector<float>& b)
{
    int count = 0;

    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        count += std::memcmp (&a[i], &b[i], sizeof (float)) != 0 ? 1 : 0;

    return count + (int) std::max (a.size(), b.size()) - (int) std::min (a.size(), b.size());
}

/** Stops the image thread: the test makes the passes itself, where the image thread would. */
void stopImageThread (OstrelAudioProcessor& processor)
{
    processor.signalThreadShouldExit();
    processor.notify();
    processor.stopThread (-1);
}

struct Render
{
    std::vector<float> samples;
    std::uint64_t passesDrawn = 0, passesSkipped = 0;
};
} // namespace

// Two processors go through the same changes, one skipping the passes that find nothing changed and one drawing
// every pass: after each, their grids and transformed pictures are the same, and the first drew only where expected.
TEST (TransformPassSkip, GivesTheGridAPassWouldDrawAndDrawsOnlyWhenSomethingChanged)
{
    const auto first = writePng ("first.png", slantedPicture (0));
    const auto second = writePng ("second.png", slantedPicture (3));
    const auto broken = writeFile ("broken.png", juce::MemoryBlock ("not a picture", 13));

    juce::MemoryBlock state;
    {
        OstrelAudioProcessor saved;
        saved.loadFile (second, false);
        saved.getStateInformation (state);
    }

    // Neither is prepared, so no image thread makes a pass: only the calls below do.
    OstrelAudioProcessor skipping, drawing;
    drawing.skipUnchangedPasses = false;
    int pictured = 0, plain = 0;
    for (auto* processor : { &skipping, &drawing })
    {
        pictured = addProgram (*processor, second);
        plain = addProgram (*processor, {});
    }

    const auto setValue = [] (int index, float value)
    { return [=] (OstrelAudioProcessor& p) { p.affineConfigs[(size_t) index].currentValue = value; }; };

    struct Step
    {
        const char* what;
        std::function<void (OstrelAudioProcessor&)> change;
        bool drawn;
    };

    const Step steps[]{
        { "a picture loaded", [&] (OstrelAudioProcessor& p) { p.loadFile (first, false); }, true },
        { "nothing changed", [] (OstrelAudioProcessor&) {}, false },
        { "Rotate", setValue (AffineIndex::rotate, 25.0f), true },
        { "Zoom", setValue (AffineIndex::zoom, 0.5f), true },
        { "HSkew", setValue (AffineIndex::hSkew, 0.25f), true },
        { "VSkew", setValue (AffineIndex::vSkew, -0.25f), true },
        { "Up-Down", setValue (AffineIndex::upDown, 0.1f), true },
        { "Left-Right", setValue (AffineIndex::leftRight, -0.1f), true },
        { "nothing changed again", [] (OstrelAudioProcessor&) {}, false },
        { "Rotate back where it was", setValue (AffineIndex::rotate, 0.0f), true },
        { "Rotate's zero turned negative", setValue (AffineIndex::rotate, -0.0f), true },
        { "the same picture loaded again", [&] (OstrelAudioProcessor& p) { p.loadFile (first, false); }, true },
        { "a picture that does not decode", [&] (OstrelAudioProcessor& p) { p.loadFile (broken, false); }, false },
        { "nothing changed without a picture", [] (OstrelAudioProcessor&) {}, false },
        { "a picture after it", [&] (OstrelAudioProcessor& p) { p.loadFile (second, false); }, true },
        { "a program with a picture, clearing the grid",
          [&] (OstrelAudioProcessor& p) { p.setCurrentProgram (pictured); },
          true },
        { "a program without a picture", [&] (OstrelAudioProcessor& p) { p.setCurrentProgram (plain); }, false },
        { "a state naming a picture",
          [&] (OstrelAudioProcessor& p) { p.setStateInformation (state.getData(), (int) state.getSize()); },
          true },
        { "Zoom after the restore", setValue (AffineIndex::zoom, 1.5f), true },
        { "nothing changed at the end", [] (OstrelAudioProcessor&) {}, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto drawnBefore = skipping.transformPassesMade.load();
        const auto everyPassBefore = drawing.transformPassesMade.load();

        for (auto* processor : { &skipping, &drawing })
        {
            step.change (*processor);
            processor->updateImageManupulations();
        }

        EXPECT_EQ (skipping.transformPassesMade.load() - drawnBefore, step.drawn ? 1u : 0u);
        EXPECT_EQ (drawing.transformPassesMade.load() - everyPassBefore, drawing.transformedImage.isValid() ? 1u : 0u);
        EXPECT_EQ (gridCopy (skipping), gridCopy (drawing));
        EXPECT_EQ (skipping.transformedImage.isValid(), drawing.transformedImage.isValid());
        if (skipping.transformedImage.isValid() && drawing.transformedImage.isValid())
        {
            EXPECT_TRUE (samePixels (skipping.transformedImage, drawing.transformedImage));
        }
    }

    EXPECT_EQ (skipping.transformPassesSkipped.load(), 3u);
    EXPECT_EQ (drawing.transformPassesSkipped.load(), 0u);
}

namespace
{
/** A chord under a picture that stands still, is turned by automation, stands again, is zoomed by an LFO, and is
    replaced by a load, a program with a picture, a program without one and a load again, rendered in real time with
    the passes made by hand every sixth block (about 33 ms), where the image thread would make them. */
Render renderInRealTime (bool skip)
{
    ProcessorHarness host (sampleRate, blockSize);
    auto& processor = *host.processor;
    stopImageThread (processor);
    processor.skipUnchangedPasses = skip;

    const auto first = writePng ("first.png", slantedPicture (0));
    const auto second = writePng ("second.png", slantedPicture (5));
    const auto pictured = addProgram (processor, second);
    const auto plain = addProgram (processor, {});

    host.set ("OverSample", 0.0f);
    host.set ("Shift", 300.0f);
    host.set ("LFORate1", 3.0f);
    processor.loadFile (first, false);

    Render render;

    for (int block = 0; block < 260; ++block)
    {
        if (block >= 40 && block < 70)
            host.set ("Rotate", (float) (block - 40) * 2.0f);

        if (block == 90)
        {
            host.set ("LFOAmount1", 1.0f);
            host.set ("Mod_LFO1_Zoom", 0.2f);
            processor.rebookModulationMatrices();
        }

        if (block == 130)
        {
            host.set ("Mod_LFO1_Zoom", 0.0f);
            processor.rebookModulationMatrices();
        }

        if (block == 150)
            processor.loadFile (second, false);
        if (block == 180)
            processor.setCurrentProgram (pictured);
        if (block == 210)
            processor.setCurrentProgram (plain);
        if (block == 230)
            processor.loadFile (first, false);

        // Programs set every parameter: the chord is struck again after each.
        const auto strike = block == 0 || block == 181 || block == 231;
        const auto& output = host.process (blockSize,
                                           strike ? std::vector<Event>{ noteOn (0, 48), noteOn (5, 55), noteOn (9, 60) }
                                                  : std::vector<Event>{});
        render.samples.insert (render.samples.end(), output.getReadPointer (0), output.getReadPointer (0) + blockSize);

        if (block % 6 == 0)
            processor.updateImageManupulations();
    }

    render.passesDrawn = processor.transformPassesMade.load();
    render.passesSkipped = processor.transformPassesSkipped.load();
    return render;
}

/** A second of a chord rendered offline on a running timeline, the picture still or turned by an LFO. */
Render renderOffline (bool skip, bool turning)
{
    ProcessorHarness host (sampleRate, blockSize);
    auto& processor = *host.processor;
    processor.setNonRealtime (true); // before the picture comes, so that the image thread never draws it
    processor.skipUnchangedPasses = skip;
    processor.loadFile (writePng ("slanted.png", slantedPicture (1)), false);
    host.set ("OverSample", 0.0f);
    host.set ("Shift", 200.0f);

    if (turning)
    {
        host.set ("LFOAmount1", 1.0f);
        host.set ("LFORate1", 2.0f);
        host.set ("Mod_LFO1_Rotate", 0.3f);
        processor.rebookModulationMatrices();
    }

    Render render;

    for (int block = 0; block < (int) sampleRate / blockSize; ++block)
    {
        host.playHead.timeInSamples = (juce::int64) block * blockSize;
        const auto& output =
            host.process (blockSize,
                          block == 0 ? std::vector<Event>{ noteOn (0, 48), noteOn (5, 55) } : std::vector<Event>{});
        render.samples.insert (render.samples.end(), output.getReadPointer (0), output.getReadPointer (0) + blockSize);
    }

    render.passesDrawn = processor.transformPassesMade.load();
    render.passesSkipped = processor.transformPassesSkipped.load();
    return render;
}
} // namespace

TEST (TransformPassSkip, ARealTimeRenderSoundsTheSameWithTheSkipAndWithout)
{
    const auto everyPass = renderInRealTime (false);
    const auto skipping = renderInRealTime (true);

    EXPECT_GT (peak (everyPass.samples), 0.01f);
    EXPECT_EQ (differingSamples (skipping.samples, everyPass.samples), 0);

    EXPECT_EQ (everyPass.passesSkipped, 0u);
    EXPECT_GT (skipping.passesSkipped, 0u);
    EXPECT_EQ (skipping.passesDrawn + skipping.passesSkipped, everyPass.passesDrawn);
    // The automation's thirty blocks and the LFO's forty move the picture at every pass, every sixth block.
    EXPECT_GE (skipping.passesDrawn, 10u);
    EXPECT_LT (skipping.passesDrawn, everyPass.passesDrawn);
}

TEST (TransformPassSkip, AnOfflineRenderSoundsTheSameWithTheSkipAndWithoutAndAStillPictureIsDrawnOnce)
{
    for (const auto turning : { false, true })
    {
        SCOPED_TRACE (turning ? "turning picture" : "still picture");
        const auto everyPass = renderOffline (false, turning);
        const auto skipping = renderOffline (true, turning);

        EXPECT_GT (peak (everyPass.samples), 0.01f);
        EXPECT_EQ (differingSamples (skipping.samples, everyPass.samples), 0);

        // A pass is due every 33 ms of audio: thirty-one in the second.
        EXPECT_GE (everyPass.passesDrawn, 30u);
        EXPECT_EQ (skipping.passesDrawn + skipping.passesSkipped, everyPass.passesDrawn);

        EXPECT_EQ (skipping.passesDrawn >= 20u, turning);
        EXPECT_EQ (skipping.passesDrawn == 1u, !turning);
    }
}

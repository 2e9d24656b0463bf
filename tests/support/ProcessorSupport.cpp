/*
 * Drives an OstrelAudioProcessor from outside the way a host or its image thread would: parameters
 * set by raw value with host notification, a deadline-bound poll that keeps the message loop
 * running, a brightness grid written cell by cell and then announced, and work run on a separate
 * thread that the caller waits for.
 */
#include "ProcessorSupport.h"

#include <cmath>
#include <thread>

namespace testing_helpers
{
juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Ostrel");
}

void setRaw (OstrelAudioProcessor& processor, const juce::String& paramID, float rawValue)
{
    auto* parameter = processor.valueTreeState.getParameter (paramID);
    jassert (parameter != nullptr);
    // The host call takes a normalised value, so the raw one is first mapped into the parameter's
    // 0 to 1 range.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
}

bool waitFor (std::function<bool()> condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        // Between checks the message loop runs for up to 5 ms, so messages posted to it can make
        // the condition true.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void fillGridWithPattern (OstrelAudioProcessor& processor)
{
    constexpr auto size = OstrelAudioProcessor::gridSize;

    // Cells are indexed x * size + y and hold 0.5 + 0.5 sin, so each lies in 0 to 1; for example,
    // x = 128 and y = 0 give sin(pi / 2), which is 1.
    for (int x = 0; x < size; ++x)
        for (int y = 0; y < size; ++y)
            processor.imageGrid[x * size + y].store (
                0.5f + 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (x * (1 + y % 5)) / 512.0),
                std::memory_order_relaxed);

    // The relaxed stores alone tell the processor nothing, so this call comes after every cell is
    // written.
    processor.imageGridWritten();
}
void onOwnThread (const std::function<void()>& work)
{
    std::thread thread (work);
    // Joining keeps the calling thread blocked until the work ends.
    thread.join();
}
} // namespace testing_helpers

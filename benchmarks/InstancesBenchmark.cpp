// What many instances in one process cost: idle ones (the image thread of each, the framework's timers), and
// instances rendering offline side by side, each on a thread of its own as a host's export runs its tracks.
#include "GeneratedPictures.h"
#include "ProcessorSupport.h"
#include "TestPlayHead.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <ctime>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** A 512 x 512 picture of seeded noise written as PNG into the benchmark's temporary HOME, once. */
juce::String noisePicturePath()
{
    static const auto path =
        picture_fixtures::writePictureIntoHome ("instances",
                                                picture_fixtures::noisePicture (OstrelAudioProcessor::gridSize,
                                                                                OstrelAudioProcessor::gridSize,
                                                                                juce::Image::RGB,
                                                                                3))
            .getFullPathName();
    return path;
}

/** An instance as a host opens it: prepared, with a picture and a play head. */
struct Instance
{
    explicit Instance (bool offline) : processor (std::make_unique<OstrelAudioProcessor>())
    {
        processor->setNonRealtime (offline);
        processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        processor->setPlayHead (&playHead);
        processor->loadFile (noisePicturePath(), false);
    }

    ~Instance() { processor->setPlayHead (nullptr); }

    std::unique_ptr<OstrelAudioProcessor> processor;
    testing_helpers::TestPlayHead playHead;
};

double processCpuSeconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6 + (double) usage.ru_stime.tv_sec
           + (double) usage.ru_stime.tv_usec * 1.0e-6;
}

double threadCpuSeconds()
{
    timespec time{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &time);
    return (double) time.tv_sec + (double) time.tv_nsec * 1.0e-9;
}

int numThreadsOfThisProcess()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

/** CPU seconds of this process's threads so far, summed by thread name. */
std::map<juce::String, double> threadCpuSecondsByName()
{
    std::map<juce::String, double> seconds;

    // schedstat's first field is the time on a CPU in nanoseconds; stat counts whole clock ticks, too coarse for
    // threads that run a few microseconds at a time.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto name = task.getChildFile ("comm").loadFileAsString().trim();
        const auto onCpu = task.getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false);
        seconds[name] += (double) onCpu.getLargeIntValue() * 1.0e-9;
    }

    return seconds;
}

/** The name the system gives this thread. */
juce::String currentThreadName() { return juce::File ("/proc/thread-self/comm").loadFileAsString().trim(); }

/** The heap in use, from the allocator's own figures: unlike the resident size, it goes down again when memory is
    freed, so that each run measures what its own instances hold. */
double heapMebibytes()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}
} // namespace

// Instances that a host has opened and prepared, each with a picture, and that play nothing: with no blocks (a host
// that stopped its audio) or with silent blocks on one audio thread, paced in real time. cpu_percent is the whole
// process's CPU over a few seconds, in percent of one core, the message loop running meanwhile, and the *_percent
// figures its share by thread; the run with no instance gives what the benchmark's own message loop costs. The
// figures per instance are the threads and the heap that opening one adds.
static void BM_IdleInstances (benchmark::State& state)
{
    const auto numInstances = (int) state.range (0);
    const auto silentBlocks = state.range (1) != 0;

    const auto threadsBefore = numThreadsOfThisProcess();
    const auto memoryBefore = heapMebibytes();

    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < numInstances; ++i)
        instances.push_back (std::make_unique<Instance> (false));

    if (numInstances > 0)
    {
        state.counters["threads_per_instance"] = (double) (numThreadsOfThisProcess() - threadsBefore) / numInstances;
        state.counters["MiB_per_instance"] = (heapMebibytes() - memoryBefore) / numInstances;
    }

    // Let the image threads make their first passes, which every picture needs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    std::atomic<bool> stop{ false };
    std::thread audio;

    if (silentBlocks)
        audio = std::thread (
            [&]
            {
                juce::Thread::setCurrentThreadName ("audio");
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                const auto period = blockSize / sampleRate * 1000.0;
                auto next = juce::Time::getMillisecondCounterHiRes();

                while (!stop)
                {
                    for (auto& instance : instances)
                        instance->processor->processBlock (buffer, midi);

                    next += period;
                    const auto wait = next - juce::Time::getMillisecondCounterHiRes();
                    if (wait > 0.0)
                        std::this_thread::sleep_for (std::chrono::microseconds ((juce::int64) (wait * 1000.0)));
                }
            });

    constexpr int measuredMs = 3000;

    for (auto _ : state)
    {
        const auto cpuStart = processCpuSeconds();
        const auto threadsStart = threadCpuSecondsByName();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (measuredMs);
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
        state.counters["cpu_percent"] = 100.0 * (processCpuSeconds() - cpuStart) / wall;

        // The image threads are the processors' own; the message thread (this one) runs the processors' and the
        // framework's timers, and polls its queue every millisecond here, as the run with no instance shows.
        const auto threadsEnd = threadCpuSecondsByName();
        const auto spent = [&] (const juce::String& name)
        {
            const auto end = threadsEnd.find (name);
            const auto start = threadsStart.find (name);
            return (end != threadsEnd.end() ? end->second : 0.0) - (start != threadsStart.end() ? start->second : 0.0);
        };

        if (!instances.empty())
            state.counters["image_threads_percent"] =
                100.0 * spent (instances.front()->processor->getThreadName()) / wall;

        state.counters["message_thread_percent"] = 100.0 * spent (currentThreadName()) / wall;

        if (silentBlocks)
            state.counters["audio_thread_percent"] = 100.0 * spent ("audio") / wall;
    }

    stop = true;
    if (audio.joinable())
        audio.join();
}
BENCHMARK (BM_IdleInstances)
    ->Args ({ 0, 0 })
    ->Args ({ 32, 0 })
    ->Args ({ 32, 1 })
    ->ArgNames ({ "instances", "silentBlocks" })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

// Ten seconds of a held eight-note chord with a picture that does not move, rendered as fast as the thread can:
// offline (the blocks make the picture's passes) or as in real time (the image thread makes them), by one instance
// alone or by several at once, each on a thread of its own. cpu_ms_per_thread is the rendering threads' own CPU time,
// so a machine busy with other work changes it little.
static void BM_RenderThreadCost (benchmark::State& state)
{
    const auto offline = state.range (0) != 0;
    const auto numInstances = (int) state.range (1);
    constexpr int numBlocks = (int) (10.0 * sampleRate / blockSize);

    double cpuSum = 0.0, cpuMax = 0.0;
    int runs = 0;

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<Instance>> instances;
        for (int i = 0; i < numInstances; ++i)
            instances.push_back (std::make_unique<Instance> (offline));

        std::vector<double> cpu ((size_t) numInstances);
        std::vector<std::thread> threads;

        for (int i = 0; i < numInstances; ++i)
            threads.emplace_back (
                [&, i]
                {
                    auto& instance = *instances[(size_t) i];
                    juce::AudioBuffer<float> buffer (2, blockSize);
                    juce::MidiBuffer chord, none;
                    for (int v = 0; v < OstrelAudioProcessor::numVoices; ++v)
                        chord.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * v, (juce::uint8) 100), v * 8);

                    const auto start = threadCpuSeconds();

                    for (int block = 0; block < numBlocks; ++block)
                    {
                        instance.playHead.timeInSamples = (juce::int64) block * blockSize;
                        instance.processor->processBlock (buffer, block == 0 ? chord : none);
                        benchmark::DoNotOptimize (buffer.getReadPointer (0));
                    }

                    cpu[(size_t) i] = threadCpuSeconds() - start;
                });

        for (auto& thread : threads)
            thread.join();

        for (const auto seconds : cpu)
        {
            cpuSum += seconds;
            cpuMax = juce::jmax (cpuMax, seconds);
            ++runs;
        }
    }

    state.counters["cpu_ms_per_thread"] = 1000.0 * cpuSum / runs;
    state.counters["cpu_ms_worst_thread"] = 1000.0 * cpuMax;
}
BENCHMARK (BM_RenderThreadCost)
    ->Args ({ 0, 1 })
    ->Args ({ 1, 1 })
    ->Args ({ 1, 8 })
    ->ArgNames ({ "offline", "instances" })
    ->Iterations (3)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);

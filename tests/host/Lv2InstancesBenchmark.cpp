// The built LV2 bundle opened many times in one lilv host process, as a session with many tracks holds it. Every
// instance has a 512 x 512 picture, restored through its state as a saved session names it, and is run in the pace
// of real time for a moment before anything is timed; "held notes" are eight, struck in the first block timed.
//
//     ostrel_lv2_instances_benchmark [--measure idle|offline|modes|blocks] [--instances N] [--threads N]
//                                    [--idle-seconds S] [--seconds S] [--repetitions N] [--bundle PATH]
//
// idle     N instances (32), no note: the process's CPU over S seconds (5) while one host thread runs every instance
//          in the pace of real time (512-sample blocks at 48 kHz), then while the host runs none of them.
// offline  N instances (8) rendering offline (freewheeling) on a thread each, the held notes over a still picture for
//          S seconds of audio (10): each thread's CPU time against one instance rendering the same alone.
// modes    One instance rendering that offline against rendering it in real-time mode as fast as it goes.
// blocks   One instance in real-time mode, no note (ten times as much audio) and the held notes, in 512-sample and in
//          64-sample blocks: seconds of audio per second of CPU.
//
// The renders are the medians of N repetitions (3), each with instances opened afresh. --measure may be given more
// than once; without it every measurement runs. --bundle times another build's Ostrel.lv2 (of the same URI).

#include "GeneratedPictures.h"
#include "HostedState.h"
#include "Lv2Player.h"
#include "SignalMeasures.h"
#include "TemporaryHome.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr std::uint32_t hostBlockSize = 512;

/** Ends the measurements: main reports it, once the instances are gone and before the temporary home is. */
[[noreturn]] void fail (const std::string& what) { throw std::runtime_error (what); }

double cpuSeconds (clockid_t clock)
{
    timespec now{};
    clock_gettime (clock, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

double wallSeconds() { return cpuSeconds (CLOCK_MONOTONIC); }

/** The bundle and the state that names the picture, which every instance restores. */
struct Session
{
    host::Lv2Bundle bundle;
    std::string state;
};

/** An instance with the session's picture, prepared for blocks of blockSize, offline (freewheeling) or not. */
std::unique_ptr<host::Lv2Player> openOne (Session& session, std::uint32_t blockSize, bool offline)
{
    auto player = std::make_unique<host::Lv2Player> (session.bundle, sampleRate, blockSize);
    if (!player->isValid())
        fail ("The plug-in did not instantiate with a MIDI input and a stereo output.");

    if (!player->restoreState (session.state))
        fail ("The plug-in refused the state naming the picture.");

    if (!player->setFreeWheeling (offline))
        fail ("The plug-in has no freewheeling port.");

    player->activate();
    return player;
}

using Players = std::vector<std::unique_ptr<host::Lv2Player>>;

/** For that many seconds, one block of every player each time that much audio has passed in real time, as a host's
    audio thread runs its tracks; with running false, only the time passing, as a host that runs no idle track. */
void runInRealTime (const Players& players, std::uint32_t blockSize, double seconds, bool running)
{
    using Clock = std::chrono::steady_clock;
    const auto duration = [] (double inSeconds)
    { return std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (inSeconds)); };

    const auto period = duration (blockSize / sampleRate);
    const auto end = Clock::now() + duration (seconds);

    for (auto due = Clock::now(); due < end; due += period)
    {
        if (running)
            for (const auto& player : players)
                player->run (blockSize);

        std::this_thread::sleep_until (due + period);
    }
}

/** count instances with the session's picture, run for a moment. */
Players open (Session& session, int count, std::uint32_t blockSize, bool offline)
{
    Players players;
    for (int i = 0; i < count; ++i)
        players.push_back (openOne (session, blockSize, offline));

    // As a host does before anything is played: the first blocks give the picture's transform its values, and the
    // image thread's next pass puts the picture in the grid (offline, the first block makes the pass).
    runInRealTime (players, blockSize, 0.25, true);
    return players;
}

struct Timing
{
    double cpu, wall; // seconds: the rendering thread's CPU time, and the wall-clock time
};

/** Renders seconds of audio on the calling thread as fast as it goes, with the held notes struck in the first block
    or with none. */
Timing render (host::Lv2Player& player, std::uint32_t blockSize, double seconds, bool heldNotes)
{
    if (heldNotes)
        for (int i = 0; i < 8; ++i)
            player.noteOn ((std::uint32_t) i * 8, 48 + 3 * i, 100);

    const auto numBlocks = (long) (seconds * sampleRate / blockSize);
    const auto startWall = wallSeconds();
    const auto startCpu = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);

    for (long block = 0; block < numBlocks; ++block)
        player.run (blockSize);

    const Timing timing{ cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - startCpu, wallSeconds() - startWall };

    // A silent render would time nothing worth knowing.
    if (heldNotes && !(testing_helpers::peak (player.output (0), blockSize) > 1.0e-4f))
        fail ("The held notes are silent.");

    return timing;
}

/** That many instances opened afresh render the held notes, offline or in real-time mode, each on a thread of its own
    and all at once: the mean of the threads' CPU times, and the wall-clock time until the last is done. */
Timing renderSideBySide (Session& session, int count, double seconds, bool offline)
{
    const auto players = open (session, count, hostBlockSize, offline);
    std::promise<void> go;
    const auto started = go.get_future().share();
    std::vector<std::future<Timing>> timings;

    for (const auto& player : players)
        timings.push_back (std::async (std::launch::async,
                                       [&player, started, seconds]
                                       {
                                           started.wait();
                                           return render (*player, hostBlockSize, seconds, true);
                                       }));

    const auto start = wallSeconds();
    go.set_value();

    double sum = 0.0;
    for (auto& timing : timings)
        sum += timing.get().cpu;

    return { sum / count, wallSeconds() - start };
}

/** The timing of median CPU time of that many. */
template <typename Measure>
Timing median (int repetitions, Measure&& measure)
{
    std::vector<Timing> timings;
    for (int i = 0; i < repetitions; ++i)
        timings.push_back (measure());

    std::sort (timings.begin(), timings.end(), [] (const Timing& a, const Timing& b) { return a.cpu < b.cpu; });
    return timings[timings.size() / 2];
}

//==============================================================================
void measureIdle (Session& session, int numInstances, double seconds)
{
    const auto players = open (session, numInstances, hostBlockSize, false);

    /** The process's CPU time while the time passes, in % of one core, and the host thread's. */
    const auto idle = [&] (bool running)
    {
        const auto startProcess = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        const auto startHost = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        const auto startWall = wallSeconds();

        runInRealTime (players, hostBlockSize, seconds, running);

        const auto wall = wallSeconds() - startWall;
        return std::pair{ 100.0 * (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - startProcess) / wall,
                          100.0 * (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - startHost) / wall };
    };

    const auto [running, host] = idle (true);
    std::printf ("Idle, %d instances, a picture and no note, the host running each in real time: "
                 "%.1f %% of one core, %.2f %% per instance (the host's thread %.1f %%)\n",
                 numInstances,
                 running,
                 running / numInstances,
                 host);

    const auto stopped = idle (false).first;
    std::printf ("Idle, %d instances, a picture and no note, the host running none: "
                 "%.1f %% of one core, %.2f %% per instance\n",
                 numInstances,
                 stopped,
                 stopped / numInstances);
}

void measureOffline (Session& session, int numThreads, double seconds, int repetitions)
{
    const auto alone = median (repetitions, [&] { return renderSideBySide (session, 1, seconds, true); });
    const auto together = median (repetitions, [&] { return renderSideBySide (session, numThreads, seconds, true); });

    std::printf ("Offline, held notes, %.0f s of audio: one instance alone %.3f s CPU (%.3f s wall); %d instances on "
                 "a thread each %.3f s CPU per thread (%.3f s wall): %.2f x alone\n",
                 seconds,
                 alone.cpu,
                 alone.wall,
                 numThreads,
                 together.cpu,
                 together.wall,
                 together.cpu / alone.cpu);
}

void measureModes (Session& session, double seconds, int repetitions)
{
    const auto offline = median (repetitions, [&] { return renderSideBySide (session, 1, seconds, true); });
    const auto realTime = median (repetitions, [&] { return renderSideBySide (session, 1, seconds, false); });

    std::printf ("One instance, held notes, %.0f s of audio as fast as it goes: offline %.3f s CPU, real-time mode "
                 "%.3f s CPU: offline %.2f x real-time mode\n",
                 seconds,
                 offline.cpu,
                 realTime.cpu,
                 offline.cpu / realTime.cpu);
}

void measureBlocks (Session& session, double seconds, int repetitions)
{
    for (const auto heldNotes : { false, true })
    {
        // Silent blocks cost little: more of them, for a time worth measuring.
        const auto audio = heldNotes ? seconds : 10.0 * seconds;
        double factors[2];

        for (const auto size : { 512u, 64u })
        {
            const auto timing = median (repetitions,
                                        [&]
                                        {
                                            const auto players = open (session, 1, size, false);
                                            return render (*players[0], size, audio, heldNotes);
                                        });
            factors[size == 64u] = audio / timing.cpu;
        }

        std::printf ("Real-time mode, %s, %.0f s of audio: 512-sample blocks %.0f x real time, 64-sample blocks %.0f "
                     "x real time: 64 against 512 %.2f\n",
                     heldNotes ? "held notes" : "no note",
                     audio,
                     factors[0],
                     factors[1],
                     factors[1] / factors[0]);
    }
}
} // namespace

int main (int argc, char** argv)
{
    std::set<std::string> measures;
    int numInstances = 32, numThreads = 8, repetitions = 3;
    double idleSeconds = 5.0, seconds = 10.0;
    std::string bundle = OSTREL_LV2_BUNDLE;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const auto hasValue = i + 1 < argc;

        if (argument == "--measure" && hasValue)
            measures.insert (argv[++i]);
        else if (argument == "--instances" && hasValue)
            numInstances = std::max (1, std::atoi (argv[++i]));
        else if (argument == "--threads" && hasValue)
            numThreads = std::max (1, std::atoi (argv[++i]));
        else if (argument == "--idle-seconds" && hasValue)
            idleSeconds = std::max (0.1, std::atof (argv[++i]));
        else if (argument == "--seconds" && hasValue)
            seconds = std::max (0.1, std::atof (argv[++i]));
        else if (argument == "--repetitions" && hasValue)
            repetitions = std::max (1, std::atoi (argv[++i]));
        else if (argument == "--bundle" && hasValue)
            bundle = argv[++i];
        else
        {
            std::fprintf (stderr,
                          "usage: %s [--measure idle|offline|modes|blocks] [--instances N] [--threads N] "
                          "[--idle-seconds S] [--seconds S] [--repetitions N] [--bundle PATH]\n",
                          argv[0]);
            return 2;
        }
    }

    const std::set<std::string> known{ "idle", "offline", "modes", "blocks" };
    if (!std::includes (known.begin(), known.end(), measures.begin(), measures.end()))
    {
        std::fprintf (stderr, "--measure takes idle, offline, modes or blocks.\n");
        return 2;
    }

    std::setvbuf (stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured

    const auto measuring = [&measures] (const char* name) { return measures.empty() || measures.count (name) > 0; };

    // The plug-in creates its documents folder when it is opened, and keeps copies of its pictures there.
    const TemporaryHome home ("ostrel-lv2-instances-bench");
    if (!home.isValid())
        return 2;

    try
    {
        Session session{ { bundle, OSTREL_LV2_URI }, {} };
        if (!session.bundle.found())
            fail (std::string (OSTREL_LV2_URI) + " not found in " + bundle);

        {
            // Any row of a sine-shaped grey read as a wavetable sounds.
            const auto picture =
                picture_fixtures::writePictureIntoHome ("picture", picture_fixtures::sineGreyPicture (512, 512));
            host::Lv2Player player (session.bundle, sampleRate, hostBlockSize);
            auto own = player.isValid() ? host::lv2OwnState (player.saveState()) : nullptr;
            if (own == nullptr)
                fail ("The plug-in saved no state of its own.");

            host::namePicture (*own, picture);
            session.state = host::lv2SavedState (*own);
        }

        if (measuring ("idle"))
            measureIdle (session, numInstances, idleSeconds);
        if (measuring ("offline"))
            measureOffline (session, numThreads, seconds, repetitions);
        if (measuring ("modes"))
            measureModes (session, seconds, repetitions);
        if (measuring ("blocks"))
            measureBlocks (session, seconds, repetitions);
    }
    catch (const std::exception& failure)
    {
        std::fprintf (stderr, "%s\n", failure.what());
        return 1;
    }

    return 0;
}

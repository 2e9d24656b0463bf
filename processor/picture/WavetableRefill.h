#pragma once

#include "BrightnessGrid.h"

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <cstdint>

/** The eight picture wavetables, read out of the brightness grid. Each refill reads a table along a row of the grid
    or around a circle on it, moves the table towards that read by "Smooth", and takes out its mean, so that no table
    has a DC offset. It works on a grid and tables that its owner keeps, with the scan each call is given; its own
    state is only what lets it skip work whose result it knows: the reads of a grid that has not been written since
    they were made, and a refill of tables at rest. The caller holds the wavetable lock around every call.
    [audio thread only] */
class WavetableRefill
{
public:
    static constexpr int gridSize = brightnessGridSize;
    static constexpr int tableSize = 512;
    static constexpr int numTables = 8;

    /** Where the tables are read and how fast they follow: the interval settings as the block sees them. */
    struct Scan
    {
        float shift = 0.0f;                   // the row read, or twice the circle's radius
        bool circle = false;                  // around a circle rather than along a row
        bool velocityMovesRow = false;        // along a row, a note's velocity shift moves the row (it always widens
                                              // the circle)
        float centreX = 0.0f, centreY = 0.0f; // the circle's centre
        float smooth = 0.0f;                  // the share of the way a table stays where it was (0: it takes the read)
        std::array<int, numTables> velocityShift{}; // of the note each table's voice plays
    };

    /** Counts of the grid's writes: every writer raises begun before its first store (then makes a release fence)
        and done after its last (with release ordering). */
    struct GridWrites
    {
        const std::atomic<std::uint32_t>* begun = nullptr;
        const std::atomic<std::uint32_t>* done = nullptr;
    };

    /** Refills the numTables tables (one channel of tableSize samples each) from grid (gridSize x gridSize
        brightness values, x * gridSize + y). Both belong to the caller and outlive this. With the counts of the
        grid's writes, the reads of a grid that no write has touched since are used again rather than made anew;
        without them every refill reads the grid. */
    WavetableRefill (const std::atomic<float>* grid, juce::AudioBuffer<float>* tables, GridWrites gridWrites) noexcept;
    WavetableRefill (const std::atomic<float>* grid, juce::AudioBuffer<float>* tables) noexcept;

    /** Refills table index alone, as a note-on does. */
    void refillTable (int index, const Scan& scan) noexcept;
    /** Refills every table, as each block does. A refill that would give back the very tables it found, as the last
        one did, is skipped. */
    void refillAllTables (const Scan& scan) noexcept;
    /** Anything else that writes a table calls this: the tables are no longer known to be at rest. */
    void tablesChanged() noexcept
    {
        restingTables.valid = false;
        tableWrites.fetch_add (1, std::memory_order_relaxed);
    }
    /** Moves whenever a table may have been written: by a refill that was not skipped, or as tablesChanged tells.
        Read under the lock its writers hold. */
    const std::atomic<std::uint32_t>* writeCount() const noexcept { return &tableWrites; }
    /** With false, every refill reads the grid again, as it would without the counts of its writes; for tests,
        which compare the two. */
    void keepReads (bool shouldKeep) noexcept
    {
        readsKept = shouldKeep;
        keptReads.valid = false;
    }

private:
    /** One refill's read of the grid: a row (row0, row1 and the blend in position) or a circle (radius in position,
        centre in row0 and row1), and the tableSize values it gave. */
    struct PictureRead
    {
        bool circle = false;
        int row0 = -1, row1 = -1;
        float position = 0.0f;
        std::array<float, tableSize> values;

        bool sameAs (const PictureRead& other) const noexcept;
    };

    /** The last refill's reads, each table's own where it made one, and the count of writes done read before they
        were made: a read whose place on the grid is the same, of a grid that no write has touched since, gives the
        very values again. A write under way while a read was made ends after that count was read, so the next
        refill reads again; one under way at a refill has that refill read the grid as it finds it. */
    struct KeptReads
    {
        bool valid = false;
        std::uint32_t writesDone = 0;
        bool hasValues[numTables]{};
        std::uint32_t version = 0; // moves whenever a refill reads values from the grid
        PictureRead reads[numTables];
    };

    /** Once held notes have brought the tables to rest, a refill gives back the very tables it was given; then one
        with the same reads and "Smooth" would too, and is skipped. What the last refill that left every table as it
        found it read; cleared by anything else that writes a table. */
    struct RestingTables
    {
        bool valid = false;
        std::uint32_t smoothBits = 0;
        std::uint32_t readsVersion = 0; // keptReads.version when the reads last matched these
        int source[numTables]{};        // the table whose read each table's values came from
        PictureRead reads[numTables];
        float before[numTables][tableSize]; // the tables as the refill found them
    };

    /** Where table index reads the grid: read's circle, rows and position. */
    static void placeRead (int index, const Scan& scan, PictureRead& read) noexcept;
    /** The grid's values along read's row or circle, into read. */
    void gatherRead (PictureRead& read) const noexcept;
    /** The "Smooth" step of table index towards values, leaving its mean in. */
    void blendTowards (int index, const float* values, float smooth) noexcept;
    /** Subtracts sum's mean over every sample of buffer from each sample. */
    static void removeMean (juce::AudioBuffer<float>& buffer, float sum) noexcept;

    const std::atomic<float>* grid;
    juce::AudioBuffer<float>* tables;
    GridWrites gridWrites;
    bool readsKept = true;
    std::atomic<std::uint32_t> tableWrites{ 0 };
    KeptReads keptReads;
    RestingTables restingTables;

    JUCE_DECLARE_NON_COPYABLE (WavetableRefill)
};

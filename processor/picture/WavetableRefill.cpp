#include "WavetableRefill.h"
#include "processor/BitPatterns.h"
#include "processor/sound/SoundConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float lastGridIndex = (float) (WavetableRefill::gridSize - 1);

/** cos θ and sin θ of the circle scan's 512 angles θ = k × 6.2831855 × 0.001953125, worked out once
    (the same single-precision values the scan would compute at every refill). */
struct CircleAngles
{
    std::array<float, WavetableRefill::tableSize> cosines, sines;

    CircleAngles()
    {
        for (int k = 0; k < WavetableRefill::tableSize; ++k)
        {
            const float theta = (float) k * sound::twoPi * 0.001953125f;
            cosines[(size_t) k] = std::cos (theta);
            sines[(size_t) k] = std::sin (theta);
        }
    }
};

const CircleAngles circleAngles;

/** v limited to 0..limit; a NaN gives 0 rather than a position outside the grid. */
float limitPosition (float v, float limit) { return v > 0.0f ? (v < limit ? v : limit) : 0.0f; }

/** The integer part of v, made 511 when 511 or more and 0 when negative (or NaN). */
int pinToGrid (float v) { return v >= lastGridIndex ? WavetableRefill::gridSize - 1 : (v > 0.0f ? (int) v : 0); }
} // namespace

bool WavetableRefill::PictureRead::sameAs (const PictureRead& other) const noexcept
{
    return row0 >= 0 && circle == other.circle && row0 == other.row0 && row1 == other.row1
           && bit_patterns::sameBits (position, other.position);
}

WavetableRefill::WavetableRefill (const std::atomic<float>* gridToRead,
                                  juce::AudioBuffer<float>* tablesToFill,
                                  GridWrites writesOfGrid) noexcept :
    grid (gridToRead), tables (tablesToFill), gridWrites (writesOfGrid)
{
}

WavetableRefill::WavetableRefill (const std::atomic<float>* gridToRead, juce::AudioBuffer<float>* tablesToFill) noexcept
    :
    WavetableRefill (gridToRead, tablesToFill, GridWrites{})
{
}

void WavetableRefill::refillTable (int index, const Scan& scan) noexcept
{
    auto& buffer = tables[index];
    tablesChanged();

    PictureRead ownRead;
    placeRead (index, scan, ownRead);
    gatherRead (ownRead);
    blendTowards (index, ownRead.values.data(), scan.smooth);

    float sum = 0.0f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += buffer.getSample (channel, i);

    removeMean (buffer, sum);
}

void WavetableRefill::refillAllTables (const Scan& scan) noexcept
{
    // The counts are read before the grid, so that a write done after them shows at the next refill, however much
    // of it this one saw; done before begun, so that a write begun meanwhile shows. The fence makes a write whose
    // stores this thread has seen show as begun.
    const auto counted = gridWrites.begun != nullptr && gridWrites.done != nullptr;
    std::atomic_thread_fence (std::memory_order_acquire);
    const auto writesDone = counted ? gridWrites.done->load (std::memory_order_acquire) : 0u;
    const auto writesBegun = counted ? gridWrites.begun->load (std::memory_order_relaxed) : 0u;
    const auto gridUnwritten =
        readsKept && counted && keptReads.valid && keptReads.writesDone == writesDone && writesBegun == writesDone;

    // The voices mostly read the same row or circle: each distinct one is gathered from the grid once, and only when
    // its place or the grid moved since the last refill.
    auto& reads = keptReads.reads;
    const float* values[numTables];
    int source[numTables];
    auto gathered = false;

    for (int i = 0; i < numTables; ++i)
    {
        PictureRead place;
        placeRead (i, scan, place);

        // The first match is the first table of its read, which holds the values itself.
        source[i] = i;
        for (int j = 0; j < i && source[i] == i; ++j)
            if (reads[j].sameAs (place))
                source[i] = j;

        const auto keeps = source[i] == i && gridUnwritten && keptReads.hasValues[i] && reads[i].sameAs (place);
        reads[i].circle = place.circle;
        reads[i].row0 = place.row0;
        reads[i].row1 = place.row1;
        reads[i].position = place.position;
        keptReads.hasValues[i] = source[i] == i;

        if (source[i] == i && !keeps)
        {
            gatherRead (reads[i]);
            gathered = true;
        }

        values[i] = reads[source[i]].values.data();
    }

    keptReads.valid = true;
    keptReads.writesDone = writesDone;
    if (gathered)
        ++keptReads.version;

    std::uint32_t smoothBits;
    std::memcpy (&smoothBits, &scan.smooth, sizeof (smoothBits));

    const float* samples[numTables];
    auto oneChannelEach = true;

    for (int i = 0; i < numTables; ++i)
    {
        samples[i] = tables[i].getReadPointer (0);
        oneChannelEach = oneChannelEach && tables[i].getNumChannels() == 1 && tables[i].getNumSamples() == tableSize;
    }

    // Tables at rest under the same reads stay as they are. Reads that no refill has made anew since they last
    // matched the resting ones still do.
    auto readsAsAtRest = oneChannelEach && restingTables.valid && restingTables.smoothBits == smoothBits;

    for (int i = 0; i < numTables && readsAsAtRest; ++i)
        readsAsAtRest = restingTables.source[i] == source[i];

    if (readsAsAtRest && restingTables.readsVersion != keptReads.version)
        for (int i = 0; i < numTables && readsAsAtRest; ++i)
            readsAsAtRest =
                source[i] != i || bit_patterns::sameBits (values[i], restingTables.reads[i].values.data(), tableSize);

    if (readsAsAtRest)
    {
        restingTables.readsVersion = keptReads.version;
        return;
    }

    tableWrites.fetch_add (1, std::memory_order_relaxed);

    // What the tables were, to tell whether the refill gave them back.
    if (oneChannelEach)
        for (int i = 0; i < numTables; ++i)
            std::copy (samples[i], samples[i] + tableSize, restingTables.before[i]);

    for (int i = 0; i < numTables; ++i)
        blendTowards (i, values[i], scan.smooth);

    // Each table's sum is one long chain of additions in sample order; the eight chains run side by side.
    float sums[numTables]{};

    if (oneChannelEach)
    {
        for (int k = 0; k < tableSize; ++k)
            for (int i = 0; i < numTables; ++i)
                sums[i] += samples[i][k];
    }
    else
    {
        for (int i = 0; i < numTables; ++i)
            for (int channel = 0; channel < tables[i].getNumChannels(); ++channel)
                for (int k = 0; k < tables[i].getNumSamples(); ++k)
                    sums[i] += tables[i].getSample (channel, k);
    }

    for (int i = 0; i < numTables; ++i)
        removeMean (tables[i], sums[i]);

    restingTables.valid = oneChannelEach;

    for (int i = 0; i < numTables && restingTables.valid; ++i)
        restingTables.valid = bit_patterns::sameBits (samples[i], restingTables.before[i], tableSize);

    if (restingTables.valid)
    {
        restingTables.smoothBits = smoothBits;
        restingTables.readsVersion = keptReads.version;

        for (int i = 0; i < numTables; ++i)
        {
            restingTables.source[i] = source[i];

            if (source[i] == i)
                std::copy (values[i], values[i] + tableSize, restingTables.reads[i].values.begin());
        }
    }
}

void WavetableRefill::removeMean (juce::AudioBuffer<float>& buffer, float sum) noexcept
{
    // No DC offset in any table.
    const float mean = sum / (float) (buffer.getNumChannels() * buffer.getNumSamples());

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* channelSamples = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            channelSamples[i] -= mean;
    }
}

void WavetableRefill::placeRead (int index, const Scan& scan, PictureRead& read) noexcept
{
    read.circle = scan.circle;

    if (!read.circle)
    {
        const float offset = scan.velocityMovesRow ? (float) (4 * scan.velocityShift[(size_t) index]) : 0.0f;
        const float row = limitPosition (scan.shift - offset, lastGridIndex);
        read.row0 = (int) std::floor (row);
        read.row1 = (int) std::ceil (row);
        read.position = row - (float) read.row0;
    }
    else
    {
        read.position = limitPosition (scan.shift * 0.5f + (float) (2 * scan.velocityShift[(size_t) index]), 512.0f);
        read.row0 = pinToGrid (scan.centreX);
        read.row1 = pinToGrid (scan.centreY);
    }
}

void WavetableRefill::gatherRead (PictureRead& read) const noexcept
{
    const auto gridAt = [this] (int x, int y) { return grid[x * gridSize + y].load (std::memory_order_relaxed); };

    if (!read.circle)
    {
        // Along a row, left to right, interpolating between the two nearest rows.
        const float fraction = read.position;

        for (int k = 0; k < tableSize; ++k)
            read.values[(size_t) k] = gridAt (k, read.row0) * (1.0f - fraction) + gridAt (k, read.row1) * fraction;
    }
    else
    {
        // Around a circle, clockwise on screen from the point right of the centre, nearest grid point.
        const float radius = read.position;
        const int centreX = read.row0;
        const int centreY = read.row1;

        for (size_t k = 0; k < (size_t) tableSize; ++k)
        {
            const int x = pinToGrid ((float) centreX + radius * circleAngles.cosines[k]);
            const int y = pinToGrid ((float) centreY + radius * circleAngles.sines[k]);
            read.values[k] = gridAt (x, y);
        }
    }
}

void WavetableRefill::blendTowards (int index, const float* values, float smooth) noexcept
{
    auto* table = tables[index].getWritePointer (0);

    for (int k = 0; k < tableSize; ++k)
        table[k] = table[k] + (values[k] - table[k]) * (1.0f - smooth);
}

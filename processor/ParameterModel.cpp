/*
 * Builds the synth's parameter model from ParameterConfig records. The IProcessor constructor and
 * buildProcessorParameterLists fill the fixed groups and the name lists, and collect the group
 * addresses in allConfigs. completeParameterModel then adds numbered copies for each LFO and
 * envelope, and lists every record as a modulation target. It also makes one matrix cell per
 * target and source, registers everything in valueTreeState and binds each record to its live
 * value. The calls must run in that order, and fillNoteLengthBeats must run after the name lists
 * and before lfoRate is used with sync on.
 */
#include "PluginProcessor.h"

const juce::String pluginPresetFileCheckName{ "OstrelPresets.json" };

// For example, source "LFO1" and target "Gain" give "Mod_LFO1_Gain".
juce::String createParamIDforMatrix (juce::String source, juce::String target)
{
    return "Mod_" + source + "_" + target;
}

namespace
{
// The value pointer stays null until completeParameterModel binds it, so raw() must not be called
// before then.
ParameterConfig makeConfig (const juce::String& name,
                            const juce::String& paramID,
                            float min,
                            float max,
                            float defaultValue,
                            int type,
                            const juce::StringArray& choices = {})
{
    ParameterConfig config;
    config.name = name;
    config.paramID = paramID;
    config.min = min;
    config.max = max;
    config.defaultValue = defaultValue;
    config.type = type;
    config.choices = choices;
    return config;
}

using namespace ParameterKind;

// Records follow AdsrIndex order. The suffix makes the IDs distinct: "" gives "Attack", while
// "Filter" gives "AttackFilter".
ParameterGroup makeAdsrGroup (const juce::String& idSuffix, float releaseDefault)
{
    return { makeConfig ("Attack", "Attack" + idSuffix, 0.0f, 100.0f, 0.1f, rotary),
             makeConfig ("Decay", "Decay" + idSuffix, 0.0f, 100.0f, 20.0f, rotary),
             makeConfig ("Sustain", "Sustain" + idSuffix, 0.01f, 1.0f, 0.7f, rotary),
             makeConfig ("Release", "Release" + idSuffix, 0.0f, 100.0f, releaseDefault, rotary) };
}
} // namespace

IProcessor::IProcessor()
{
    // Filled before filterConfigs, because the "Type" record copies this list as its choices.
    filterTypeNames = { "Low Pass", "High Pass", "Band Pass" };

    // Record order matches IntervalIndex, because engine code reads these records by position.
    intervalConfigs = { makeConfig ("..", "..", 0.0f, 511.0f, 256.0f, rotary),
                        makeConfig (":", ":", 0.0f, 511.0f, 256.0f, rotary),
                        makeConfig ("Shift", "Shift", 0.0f, 511.0f, 256.0f, rotary),
                        makeConfig ("Circle", "TypeCircle", 0.0f, 1.0f, 0.0f, toggle),
                        makeConfig ("Smooth", "Smooth", 0.0f, 0.99f, 0.0f, rotary) };

    adsrVoiceConfigs = makeAdsrGroup ({}, 20.0f);
    adsrFilterConfigs = makeAdsrGroup ("Filter", 80.0f);

    filterConfigs = { makeConfig ("Freq", "Freq", 50.0f, 20000.0f, 20000.0f, logRotary),
                      makeConfig ("Q", "Q", 0.0f, 0.99f, 0.01f, rotary),
                      makeConfig ("Type", "Type", 0.0f, 1.0f, 0.0f, comboBox, filterTypeNames) };

    // Order matches GlobalIndex. For choice kinds the default is an index, so "Octave" 2.0 selects
    // "0" and "subBassOc" 1.0 selects "0".
    globalSynthConfigs = {
        makeConfig ("Gain", "Gain", -48.0f, 12.0f, 0.0f, rotary),
        makeConfig ("Mono", "Mono", 0.0f, 0.99f, 0.0f, toggle),
        makeConfig ("HiFidel", "HiFidel", 0.0f, 0.99f, 0.0f, toggle),
        makeConfig ("Glide", "Glide", 0.0f, 100.0f, 0.0f, rotary),
        makeConfig ("Octave", "Octave", 0.0f, 100.0f, 2.0f, choiceRotary, { "-2", "-1", "0", "1", "2" }),
        makeConfig ("VeloShift", "VeloShift", 0.0f, 0.99f, 0.0f, rotary),
        makeConfig ("subBass", "subBass", 0.0f, 0.99f, 0.0f, rotary),
        makeConfig ("subBassOc", "subBassOc", 0.0f, 0.99f, 1.0f, choiceRotary, { "-1", "0", "1" }),
        makeConfig ("2OscType", "2OscType", 0.0f, 1.0f, 0.0f, comboBox, OscMainWaveString),
        makeConfig ("Tune Image", "fineTuneImg", -12.0f, 12.0f, 0.0f, barSlider),
        makeConfig ("Tune 2. Osc", "fineTuneMain", -12.0f, 12.0f, 0.0f, barSlider),
        makeConfig ("Vel.Ign.", "IgnoreVel", 0.0f, 0.99f, 0.0f, toggle),
    };

    // The default 1.0 selects the second choice, "OverSample x4".
    overSampleConfigs = { makeConfig ("OverSample",
                                      "OverSample",
                                      0.0f,
                                      0.99f,
                                      1.0f,
                                      comboBox,
                                      { "OverSample x2", "OverSample x4", "OverSample x8" }) };
}

void OstrelAudioProcessor::buildProcessorParameterLists()
{
    // Filled before lfoTemplateConfigs, which copies this list and noteLengthNames as choices.
    lfoWaveNames = { "Sine", "Saw", "Square", "Triangle", "Random" };
    // There are 24 names in dotted, straight, triplet groups per note value, and
    // fillNoteLengthBeats relies on this layout.
    noteLengthNames = { "1nd",  "1n",  "1nt",  "2nd",  "2n",  "2nt",  "4nd",  "4n",  "4nt",  "8nd",   "8n",   "8nt",
                        "16nd", "16n", "16nt", "32nd", "32n", "32nt", "64nd", "64n", "64nt", "128nd", "128n", "128nt" };

    affineConfigs = { makeConfig ("Rotate", "Rotate", -180.0f, 180.0f, 0.0f, rotary),
                      makeConfig ("Zoom", "Zoom", -1.0f, 5.0f, 0.0f, rotary),
                      makeConfig ("HSkew", "HSkew", -1.0f, 1.0f, 0.0f, rotary),
                      makeConfig ("VSkew", "VSkew", -1.0f, 1.0f, 0.0f, rotary),
                      makeConfig ("Up-Down", "Up-Down", -1.0f, 1.0f, 0.0f, rotary),
                      makeConfig ("Left-Right", "Left-Right", -1.0f, 1.0f, 0.0f, rotary) };

    // Order matches LfoIndex. The IDs lack their LFO number until completeParameterModel appends
    // it.
    lfoTemplateConfigs = {
        makeConfig ("Rate", "LFORate", 0.01f, 10.0f, 1.0f, rotary),
        makeConfig ("Amount", "LFOAmount", -1.0f, 1.0f, 0.0f, rotary),
        makeConfig ("Offset", "LFOOffset", -1.0f, 1.0f, 0.0f, rotary),
        makeConfig ("Sync", "LFOSync", 0.0f, 1.0f, 0.0f, toggle),
        makeConfig ("LFOType", "LFOType", 1.0f, 3.0f, 0.0f, comboBox, lfoWaveNames),
        makeConfig ("Rate",
                    "LFORateDiscrete",
                    1.0f,
                    (float) noteLengthNames.size(),
                    1.0f,
                    choiceRotary,
                    noteLengthNames),
        makeConfig ("Retrigger", "Retrigger", 0.0f, 1.0f, 0.0f, toggle),
    };

    envSourceNames = { "Env1", "Env2", "Env3", "Env4" };
    lfoSourceNames = { "LFO1", "LFO2", "LFO3", "LFO4" };
    midiSourceNames = { "Vel", "Press", "Mod", "Rand" };

    // Holds the seven fixed groups. completeParameterModel appends the LFO, envelope and matrix
    // groups.
    allConfigs = { &adsrVoiceConfigs,  &filterConfigs,      &affineConfigs,    &intervalConfigs,
                   &adsrFilterConfigs, &globalSynthConfigs, &overSampleConfigs };
}

void OstrelAudioProcessor::completeParameterModel()
{
    // Reserved first, so that the addresses taken below never move.
    lfoConfigs.reserve (numLfos);
    // Each copy's IDs get n appended, for example "LFORate" becomes "LFORate1", so LFO n lives at
    // lfoConfigs[n - 1].
    for (int n = 1; n <= numLfos; ++n)
    {
        auto copy = lfoTemplateConfigs;
        for (auto& config : copy)
            config.paramID << n;
        lfoConfigs.push_back (std::move (copy));
        allConfigs.push_back (&lfoConfigs.back());
    }

    envConfigs.reserve (numModEnvelopes);
    for (int n = 1; n <= numModEnvelopes; ++n)
    {
        // Copying the unsuffixed voice ADSR gives "Attack1" to "Release4", which do not clash with
        // the voice's own "Attack".
        auto copy = adsrVoiceConfigs;
        for (auto& config : copy)
            config.paramID << n;
        envConfigs.push_back (std::move (copy));
        allConfigs.push_back (&envConfigs.back());
    }

    // Runs before the matrix groups are appended, so the targets are 35 fixed records plus 28 LFO
    // and 16 envelope records. That makes 79, the value of numModulationTargets.
    for (auto* group : allConfigs)
        for (auto& config : *group)
            modulationTargets.push_back (&config);

    for (auto* config : modulationTargets)
    {
        // The size is read before add, so each ID maps to its position: "Attack" maps to 0,
        // "Decay" to 1.
        parameterIndex[config->paramID] = modulationTargetIds.size();
        modulationTargetIds.add (config->paramID);
    }

    const auto numTargets = (size_t) modulationTargetIds.size();
    lfoSourcesInUse.assign (numTargets, {});
    envSourcesInUse.assign (numTargets, {});
    midiSourcesInUse.assign (numTargets, {});
    midiModulations.assign (numTargets, {});

    // For example, "Env2" and "Decay" give the name "Env2 Decay" and a cell ranging from -1 to 1
    // that starts at 0.
    const auto makeMatrixRecord = [] (const juce::String& source, const juce::String& target)
    { return makeConfig (source + " " + target, createParamIDforMatrix (source, target), -1.0f, 1.0f, 0.0f, rotary); };

    // Target-major order puts the cell for target t and source s at t * 4 + s in each matrix. For
    // example, "Decay" (1) with "Env2" (1) is cell 5, out of 316 cells, which equals
    // numMatrixCells.
    for (const auto& target : modulationTargetIds)
    {
        for (const auto& source : envSourceNames)
            envMatrixConfigs.push_back (makeMatrixRecord (source, target));
        for (const auto& source : lfoSourceNames)
            lfoMatrixConfigs.push_back (makeMatrixRecord (source, target));
        for (const auto& source : midiSourceNames)
            midiMatrixConfigs.push_back (makeMatrixRecord (source, target));
    }

    allConfigs.push_back (&lfoMatrixConfigs);
    allConfigs.push_back (&envMatrixConfigs);
    allConfigs.push_back (&midiMatrixConfigs);

    // Registration follows allConfigs order, so the LFO matrix comes before the env matrix even
    // though the env matrix was filled first.
    for (auto* group : allConfigs)
    {
        for (auto& config : *group)
        {
            const juce::ParameterID id{ config.paramID, 1 };

            switch (config.type)
            {
                // All three float kinds get the same linear range with a 0.01 step. For example,
                // "Gain" runs from -48 to 12.
                case rotary:
                case logRotary:
                case barSlider:
                    valueTreeState.createAndAddParameter (std::make_unique<juce::AudioParameterFloat> (
                        id,
                        config.name,
                        juce::NormalisableRange<float> (config.min, config.max, 0.01f, 1.0f),
                        config.defaultValue));
                    break;

                case comboBox:
                // Min and max are not used here. The default is truncated to a choice index.
                case choiceRotary:
                    valueTreeState.createAndAddParameter (
                        std::make_unique<juce::AudioParameterChoice> (id,
                                                                      config.name,
                                                                      config.choices,
                                                                      (int) config.defaultValue));
                    break;

                case toggle:
                    valueTreeState.createAndAddParameter (
                        std::make_unique<juce::AudioParameterBool> (id, config.name, config.defaultValue != 0.0f));
                    break;

                // Types outside ParameterKind register nothing.
                default:
                    break;
            }

            // Binds the record to the tree's raw atomic. For choices this holds the index and for
            // toggles 0 or 1, which lfoRate's sync test relies on.
            config.value = valueTreeState.getRawParameterValue (config.paramID);
        }
    }

    // Registered outside every group, so it has no ParameterConfig, is no modulation target and
    // has no matrix cells.
    valueTreeState.createAndAddParameter (
        std::make_unique<juce::AudioParameterChoice> (juce::ParameterID ("filterType", 1),
                                                      "filterType",
                                                      juce::StringArray{ "Filter 1", "Filter 2" },
                                                      0));

    // Set only after every parameter has been added.
    valueTreeState.state = juce::ValueTree ("Ostrel");
}

void OstrelAudioProcessor::fillNoteLengthBeats()
{
    // Entries are lengths in beats. "1nd" is 6, "1n" is 4 and "1nt" is 8/3.
    noteLengthBeats.resize ((size_t) noteLengthNames.size());
    noteLengthBeats[0] = 6.0f;
    noteLengthBeats[1] = 4.0f;
    noteLengthBeats[2] = 2.6666667f;

    // Each entry is half the one three places back. For example, "2nd" is 3, "4n" is 1 and "128n"
    // is 4/128 = 0.03125.
    for (size_t i = 3; i < noteLengthBeats.size(); ++i)
        noteLengthBeats[i] = noteLengthBeats[i - 3] * 0.5f;
}

float IProcessor::lfoRate (int i) const noexcept
{
    // i counts from 0 and must be below numLfos, because it is not checked.
    const auto& group = lfoConfigs[(size_t) i];

    if (group[LfoIndex::sync].raw() != 1.0f)
        return group[LfoIndex::rate].currentValue;

    const auto lastNoteLength = (int) noteLengthBeats.size() - 1;
    // The modulated choice is truncated, then clamped to 0 to 23 so that the index never leaves
    // the table.
    const auto n = juce::jlimit (0, lastNoteLength, (int) group[LfoIndex::rateDiscrete].currentValue.load());
    // Beats per second divided by beats per cycle. At 120 bpm, "4n" (1 beat) gives 2 Hz and "1n"
    // (4 beats) gives 0.5 Hz.
    return bpm / 60.0f / noteLengthBeats[(size_t) n];
}

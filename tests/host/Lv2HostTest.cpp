#include "Lv2Host.h"
#include "SignalMeasures.h"

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 512;

/** The built Ostrel.lv2 in a lilv world of its own. */
class Lv2HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = world.findPlugin (OSTREL_LV2_URI);
        ASSERT_NE (plugin, nullptr) << OSTREL_LV2_URI << " not found in " << OSTREL_LV2_BUNDLE;

        // An installed copy of the same URI must not stand in for the build's bundle.
        ASSERT_STREQ (lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)), world.bundleUri().c_str());
    }

    host::Lv2World world{ OSTREL_LV2_BUNDLE };
    const LilvPlugin* plugin = nullptr;
};

bool allFinite (const std::vector<float>& samples, uint32_t numFrames)
{
    return std::all_of (samples.begin(), samples.begin() + numFrames, [] (float s) { return std::isfinite (s); });
}

TEST_F (Lv2HostTest, IsAnInstrumentWithAnAtomMidiInputAndAStereoOutput)
{
    auto* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Ostrel");
    lilv_node_free (name);

    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin))),
                  LV2_CORE__InstrumentPlugin);

    const auto& nodes = world.nodes;
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, nodes.audioPort, nodes.inputPort, nullptr), 0u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, nodes.audioPort, nodes.outputPort, nullptr), 2u);

    int midiInputs = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);

        if (lilv_port_is_a (plugin, port, nodes.atomPort) && lilv_port_is_a (plugin, port, nodes.inputPort)
            && lilv_port_supports_event (plugin, port, nodes.midiEvent))
            ++midiInputs;
    }
    EXPECT_EQ (midiInputs, 1);
}

/** The integer a property of the plug-in holds, -1 when it holds none. */
int integerOf (host::Lv2World& world, const LilvPlugin& plugin, const char* predicateUri)
{
    auto* predicate = lilv_new_uri (world.world, predicateUri);
    auto* values = lilv_plugin_get_value (&plugin, predicate);
    const auto* value = values != nullptr ? lilv_nodes_get_first (values) : nullptr;
    const auto result = value != nullptr && lilv_node_is_int (value) ? lilv_node_as_int (value) : -1;
    lilv_nodes_free (values);
    lilv_node_free (predicate);
    return result;
}

// Hosts hide a development version by default (an odd minor number or zero, or an odd micro number) and show a
// release's description in their plug-in browsers.
TEST_F (Lv2HostTest, IsAReleaseWithADescription)
{
    const auto minor = integerOf (world, *plugin, LV2_CORE__minorVersion);
    const auto micro = integerOf (world, *plugin, LV2_CORE__microVersion);
    EXPECT_GT (minor, 0);
    EXPECT_EQ (minor % 2, 0) << minor;
    EXPECT_GE (micro, 0);
    EXPECT_EQ (micro % 2, 0) << micro;

    auto* description = lilv_new_uri (world.world, "http://usefulinc.com/ns/doap#description");
    auto* values = lilv_plugin_get_value (plugin, description);
    ASSERT_NE (values, nullptr);
    const std::string text = lilv_node_as_string (lilv_nodes_get_first (values));
    EXPECT_NE (text, "Ostrel"); // the framework's stand-in when none is given
    EXPECT_GT (text.size(), 20u);
    lilv_nodes_free (values);
    lilv_node_free (description);
}

/** The URID under which the plug-in takes the parameter paramID. Parameters have no control ports: hosts set them
    with patch:Set on the same atom port as the notes, under the plug-in's URI joined to the parameter ID. */
LV2_URID parameterUrid (host::Lv2World& world, const std::string& paramID)
{
    return world.urids.map ((std::string (OSTREL_LV2_URI) + ":" + paramID).c_str());
}

TEST_F (Lv2HostTest, SoundsFromTheNoteOnAndFallsSilentAfterTheNoteOff)
{
    host::Lv2Instance instance (world, *plugin, sampleRate, blockSize);
    ASSERT_TRUE (instance.isValid());
    ASSERT_NE (instance.midiInput(), nullptr);
    ASSERT_EQ (instance.numAudioOutputs(), 2);

    instance.activate();

    // With no picture only the second oscillator sounds; a zero "Release" ends the note at its note-off.
    ASSERT_TRUE (instance.midiInput()->addPatchSet (0, parameterUrid (world, "subBass"), 0.5f));
    ASSERT_TRUE (instance.midiInput()->addPatchSet (0, parameterUrid (world, "Release"), 0.0f));

    // Eight full blocks with a note in the first and its release in the fourth, then a short block.
    constexpr uint32_t noteOnAt = 100, noteOffAt = 3 * blockSize + 7;
    std::vector<float> output[2];

    for (uint32_t block = 0; block < 9; ++block)
    {
        if (block == 0)
        {
            ASSERT_TRUE (instance.midiInput()->addNoteOn (noteOnAt, 1, 69, 100));
        }
        if (block == 3)
        {
            ASSERT_TRUE (instance.midiInput()->addNoteOff (noteOffAt - 3 * blockSize, 1, 69));
        }

        const auto numFrames = block < 8 ? blockSize : 100u;
        instance.run (numFrames);

        for (int channel = 0; channel < instance.numAudioOutputs(); ++channel)
        {
            const auto& samples = instance.audioOutput (channel);
            EXPECT_TRUE (allFinite (samples, numFrames)) << "block " << block << ", channel " << channel;
            output[channel].insert (output[channel].end(), samples.begin(), samples.begin() + numFrames);
        }
    }

    instance.deactivate();

    for (const auto& samples : output)
    {
        const auto at = [&samples] (uint32_t from, size_t to)
        { return std::vector<float> (samples.begin() + from, samples.begin() + (long) to); };
        const auto held = testing_helpers::rms (at (noteOnAt + 500, noteOffAt));

        EXPECT_EQ (testing_helpers::peak (at (0, noteOnAt)), 0.0f);
        EXPECT_GT (held, 0.005);
        EXPECT_LT (testing_helpers::rms (at (noteOffAt + 1000, samples.size())), held * 1.0e-3);
    }
}

/** A note and the second oscillator's octave choice, and the pitch they must sound at. */
struct SecondOscillatorCase
{
    int note;
    float octaveChoice; // index into "-1", "0", "1"
    double expectedHz;
};

class Lv2PitchTest : public Lv2HostTest, public ::testing::WithParamInterface<SecondOscillatorCase>
{
};

TEST_P (Lv2PitchTest, SecondOscillatorSoundsAtThePitchOfTheNote)
{
    const auto& c = GetParam();

    host::Lv2Instance instance (world, *plugin, sampleRate, blockSize);
    ASSERT_TRUE (instance.isValid());
    ASSERT_NE (instance.midiInput(), nullptr);

    instance.activate();

    // With no picture loaded only the second oscillator sounds, a sine ("2OscType" keeps its default, "Sin").
    ASSERT_TRUE (instance.midiInput()->addPatchSet (0, parameterUrid (world, "subBass"), 0.5f));
    ASSERT_TRUE (instance.midiInput()->addPatchSet (0, parameterUrid (world, "subBassOc"), c.octaveChoice));
    ASSERT_TRUE (instance.midiInput()->addNoteOn (0, 1, c.note, 100));

    const auto numBlocks = (uint32_t) sampleRate / blockSize; // one second
    std::vector<float> output;

    for (uint32_t block = 0; block < numBlocks; ++block)
    {
        instance.run (blockSize);

        for (int channel = 0; channel < instance.numAudioOutputs(); ++channel)
            ASSERT_TRUE (allFinite (instance.audioOutput (channel), blockSize))
                << "block " << block << ", channel " << channel;

        const auto& left = instance.audioOutput (0);
        output.insert (output.end(), left.begin(), left.begin() + blockSize);
    }

    instance.deactivate();

    // The attack is over after a quarter of a second.
    const auto from = (size_t) (0.25 * sampleRate);
    const auto* held = output.data() + from;
    const auto heldLength = output.size() - from;

    EXPECT_GT (testing_helpers::rms (held, heldLength), 0.005);
    EXPECT_NEAR (testing_helpers::fundamentalFrequency (held, heldLength, sampleRate),
                 c.expectedHz,
                 c.expectedHz * 0.03);
}

// With "Octave" at its default "0", note 69 is 110 Hz; the second oscillator's "-1" plays the note's own pitch and
// "0" an octave above it.
INSTANTIATE_TEST_SUITE_P (Notes,
                          Lv2PitchTest,
                          ::testing::Values (SecondOscillatorCase{ 69, 0.0f, 110.0 },
                                             SecondOscillatorCase{ 81, 0.0f, 220.0 },
                                             SecondOscillatorCase{ 69, 1.0f, 220.0 }));
} // namespace

namespace
{
/** A parameter as the plug-in's description gives it. */
struct DescribedParameter
{
    std::string id; // the part of its URI after the plug-in's and the separator
    LV2_URID urid;
    float minimum, maximum, defaultValue;
    std::vector<std::pair<std::string, float>> scalePoints; // label, value; in no particular order
};

float floatOf (LilvWorld* world, const LilvNode* subject, const char* predicateUri)
{
    auto* predicate = lilv_new_uri (world, predicateUri);
    auto* value = lilv_world_get (world, subject, predicate, nullptr);
    const auto result = value != nullptr && lilv_node_is_float (value) ? lilv_node_as_float (value)
                        : value != nullptr && lilv_node_is_int (value) ? (float) lilv_node_as_int (value)
                                                                       : NAN;
    lilv_node_free (value);
    lilv_node_free (predicate);
    return result;
}

/** Every parameter a host may set (patch:writable), with its range, default and menu entries. */
std::vector<DescribedParameter> describedParameters (host::Lv2World& world, const LilvPlugin& plugin)
{
    auto* lilvWorld = world.world;
    auto* writable = lilv_new_uri (lilvWorld, LV2_PATCH__writable);
    auto* scalePoint = lilv_new_uri (lilvWorld, LV2_CORE__scalePoint);
    auto* label = lilv_new_uri (lilvWorld, LILV_NS_RDFS "label");
    const auto prefix = std::string (OSTREL_LV2_URI) + ":";

    std::vector<DescribedParameter> parameters;
    auto* properties = lilv_plugin_get_value (&plugin, writable);

    LILV_FOREACH (nodes, i, properties)
    {
        const auto* property = lilv_nodes_get (properties, i);
        const std::string uri = lilv_node_as_uri (property);

        DescribedParameter parameter{ uri.substr (0, prefix.size()) == prefix ? uri.substr (prefix.size()) : uri,
                                      world.urids.map (uri.c_str()),
                                      floatOf (lilvWorld, property, LV2_CORE__minimum),
                                      floatOf (lilvWorld, property, LV2_CORE__maximum),
                                      floatOf (lilvWorld, property, LV2_CORE__default),
                                      {} };

        auto* points = lilv_world_find_nodes (lilvWorld, property, scalePoint, nullptr);
        LILV_FOREACH (nodes, j, points)
        {
            const auto* point = lilv_nodes_get (points, j);
            auto* text = lilv_world_get (lilvWorld, point, label, nullptr);
            parameter.scalePoints.emplace_back (text != nullptr ? lilv_node_as_string (text) : "",
                                                floatOf (lilvWorld, point, LILV_NS_RDF "value"));
            lilv_node_free (text);
        }
        lilv_nodes_free (points);

        parameters.push_back (std::move (parameter));
    }

    lilv_nodes_free (properties);
    lilv_node_free (writable);
    lilv_node_free (scalePoint);
    lilv_node_free (label);
    return parameters;
}

/** What the plug-in saved through its state interface, every value by key, as a host keeps it for a restore. */
class HostState
{
public:
    void save (host::Lv2Instance& instance)
    {
        const auto* state = static_cast<const LV2_State_Interface*> (instance.extensionData (LV2_STATE__interface));
        ASSERT_NE (state, nullptr);
        const LV2_Feature* features[] = { nullptr };
        values.clear();
        ASSERT_EQ (state->save (instance.handle(), store, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features),
                   LV2_STATE_SUCCESS);
        EXPECT_FALSE (values.empty());
    }

    void restore (host::Lv2Instance& instance)
    {
        const auto* state = static_cast<const LV2_State_Interface*> (instance.extensionData (LV2_STATE__interface));
        ASSERT_NE (state, nullptr);
        const LV2_Feature* features[] = { nullptr };
        ASSERT_EQ (state->restore (instance.handle(), retrieve, this, 0, features), LV2_STATE_SUCCESS);
    }

    /** A state holding only a program number, as a host's preset of one of the plug-in's programs does. */
    void setInt (LV2_URID key, LV2_URID intType, int32_t value)
    {
        std::vector<uint8_t> bytes (sizeof (value));
        std::memcpy (bytes.data(), &value, sizeof (value));
        values[key] = { intType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, std::move (bytes) };
    }

private:
    struct Value
    {
        uint32_t type, flags;
        std::vector<uint8_t> bytes;
    };

    static LV2_State_Status
    store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
    {
        const auto* bytes = static_cast<const uint8_t*> (value);
        static_cast<HostState*> (handle)->values[key] = { type, flags, std::vector<uint8_t> (bytes, bytes + size) };
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& values = static_cast<HostState*> (handle)->values;
        const auto found = values.find (key);
        if (found == values.end())
            return nullptr;

        *size = found->second.bytes.size();
        *type = found->second.type;
        *flags = found->second.flags;
        return found->second.bytes.data();
    }

    std::map<uint32_t, Value> values;
};

/** The value the plug-in told the host for each parameter in its last block (the last one, should it tell twice). */
std::map<LV2_URID, float> toldValues (const host::Lv2Instance& instance)
{
    std::map<LV2_URID, float> told;
    if (const auto* output = instance.atomOutput())
        for (const auto& [property, value] : output->patchSets())
            told[property] = value;
    return told;
}

/** Expects the plug-in to have told the host every parameter, each with the value expected (within a hundred
    thousandth of its range, what the round trip through the framework's normalised value leaves). */
void expectEveryValueTold (const std::map<LV2_URID, float>& told,
                           const std::vector<DescribedParameter>& parameters,
                           const std::function<float (const DescribedParameter&)>& expected)
{
    EXPECT_EQ (told.size(), parameters.size());

    for (const auto& parameter : parameters)
    {
        const auto found = told.find (parameter.urid);
        if (found == told.end())
        {
            ADD_FAILURE() << parameter.id << ": not told";
            continue;
        }

        EXPECT_NEAR (found->second, expected (parameter), 1.0e-5f * (parameter.maximum - parameter.minimum))
            << parameter.id;
    }
}

class Lv2ParameterTest : public Lv2HostTest
{
protected:
    void SetUp() override
    {
        Lv2HostTest::SetUp();
        parameters = describedParameters (world, *plugin);
        ASSERT_GT (parameters.size(), 1000u);
    }

    /** An instance activated and run once, the values it told the host after instantiation taken. */
    std::unique_ptr<host::Lv2Instance> runningInstance()
    {
        auto instance = std::make_unique<host::Lv2Instance> (world, *plugin, sampleRate, blockSize);
        EXPECT_TRUE (instance->isValid());
        instance->activate();
        instance->run (blockSize);
        return instance;
    }

    LV2_URID urid (const std::string& paramID) { return parameterUrid (world, paramID); }

    std::vector<DescribedParameter> parameters;

    /** What a state and a preset set: a menu, a matrix cell, a level and a time. */
    const std::map<std::string, float> moved{
        { "Type", 2.0f }, { "Mod_LFO1_Rotate", 1.0f }, { "Gain", -6.0f }, { "Attack", 42.0f }
    };
};

// The wrapper answers no host's request for values: unless the plug-in tells them, a host shows zero for every
// parameter that has not moved. Told once: the next block tells nothing.
TEST_F (Lv2ParameterTest, TellsTheHostEveryValueAfterInstantiation)
{
    host::Lv2Instance instance (world, *plugin, sampleRate, blockSize);
    ASSERT_TRUE (instance.isValid());
    instance.activate();
    instance.run (blockSize);

    expectEveryValueTold (toldValues (instance),
                          parameters,
                          [] (const DescribedParameter& parameter) { return parameter.defaultValue; });

    instance.run (blockSize);
    EXPECT_TRUE (toldValues (instance).empty());
}

TEST_F (Lv2ParameterTest, TellsTheHostEveryValueAfterAStateRestore)
{
    HostState state;
    {
        const auto source = runningInstance();
        for (const auto& [id, value] : moved)
            ASSERT_TRUE (source->midiInput()->addPatchSet (0, urid (id), value));
        source->run (blockSize);
        state.save (*source);
    }

    const auto instance = runningInstance();
    state.restore (*instance);
    instance->run (blockSize);

    expectEveryValueTold (toldValues (*instance),
                          parameters,
                          [this] (const DescribedParameter& parameter)
                          {
                              const auto found = moved.find (parameter.id);
                              return found != moved.end() ? found->second : parameter.defaultValue;
                          });
}

TEST_F (Lv2ParameterTest, TellsTheHostEveryValueAfterAProgramChange)
{
    // The plug-in's programs are the presets of its presets file, read when it is made; program 1 is the first.
    const auto* home = std::getenv ("HOME");
    ASSERT_NE (home, nullptr);
    const auto folder = std::filesystem::path (home) / "Documents" / "Ostrel";
    std::filesystem::create_directories (folder);
    const auto presetsFile = folder / "OstrelPresets.json";
    {
        std::ofstream file (presetsFile);
        file << R"({"OstrelPresets.json": [{"PresetName": "Moved")";
        for (const auto& [id, value] : moved)
            file << ", \"" << id << "\": " << value;
        file << "}]}";
    }

    const auto instance = runningInstance();
    std::filesystem::remove (presetsFile);

    HostState program;
    program.setInt (world.urids.map (OSTREL_LV2_URI ":Program"), world.urids.map (LV2_ATOM__Int), 1);
    program.restore (*instance);
    instance->run (blockSize);

    // A preset's missing values are zero, within the parameter's range.
    expectEveryValueTold (toldValues (*instance),
                          parameters,
                          [this] (const DescribedParameter& parameter)
                          {
                              const auto found = moved.find (parameter.id);
                              return found != moved.end() ? found->second
                                                          : std::clamp (0.0f, parameter.minimum, parameter.maximum);
                          });
}

/** The entries of the plug-in's menus in the order of its choices, by parameter ID as its URI spells it; every
    other parameter with entries is a switch, "Off" then "On". */
std::map<std::string, std::vector<std::string>> choicesOfTheMenus()
{
    const std::vector<std::string> lfoShapes{ "Sine", "Saw", "Square", "Triangle", "Random" };

    std::vector<std::string> noteLengths; // dotted, straight and triplet of each length
    for (const auto* length : { "1", "2", "4", "8", "16", "32", "64", "128" })
        for (const auto* kind : { "nd", "n", "nt" })
            noteLengths.push_back (std::string (length) + kind);

    std::map<std::string, std::vector<std::string>> menus{
        { "Type", { "Low Pass", "High Pass", "Band Pass" } },
        { "Octave", { "-2", "-1", "0", "1", "2" } },
        { "subBassOc", { "-1", "0", "1" } },
        { "_OscType", { "Sin", "Saw", "Square", "Triangle", "Noise" } }, // "2OscType", which a URI cannot begin with
        { "OverSample", { "OverSample x2", "OverSample x4", "OverSample x8" } },
        { "filterType", { "Filter 1", "Filter 2" } },
    };

    for (const auto* lfo : { "1", "2", "3", "4" })
    {
        menus[std::string ("LFOType") + lfo] = lfoShapes;
        menus[std::string ("LFORateDiscrete") + lfo] = noteLengths;
    }

    return menus;
}

// A host builds a parameter's menu from its entries and sends the value of the entry chosen: that value must lie on
// the parameter's range and select the choice the entry names. Read back as the plug-in tells it after a restore.
TEST_F (Lv2ParameterTest, EveryMenuEntrySelectsTheChoiceItNames)
{
    const auto choices = choicesOfTheMenus();

    /** An entry and the value that selects the choice it names. */
    struct Entry
    {
        const DescribedParameter* parameter;
        std::string label;
        float value, expected;
    };
    std::vector<std::vector<Entry>> entriesByParameter;

    for (const auto& parameter : parameters)
    {
        if (parameter.scalePoints.empty())
            continue;

        const auto found = choices.find (parameter.id);
        const auto& names = found != choices.end() ? found->second : std::vector<std::string>{ "Off", "On" };
        EXPECT_EQ (parameter.scalePoints.size(), names.size()) << parameter.id;

        std::vector<Entry> entries;
        for (const auto& [label, value] : parameter.scalePoints)
        {
            const auto name = std::find (names.begin(), names.end(), label);
            if (name == names.end())
            {
                ADD_FAILURE() << parameter.id << ": an entry \"" << label << "\" names no choice";
                continue;
            }

            EXPECT_GE (value, parameter.minimum) << parameter.id << " " << label;
            EXPECT_LE (value, parameter.maximum) << parameter.id << " " << label;
            entries.push_back ({ &parameter, label, value, parameter.minimum + (float) (name - names.begin()) });
        }

        entriesByParameter.push_back (std::move (entries));
    }

    // The plug-in's thirteen menus and its switches, each with an entry per choice.
    EXPECT_EQ (entriesByParameter.size(), choices.size() + 12);

    const auto instance = runningInstance();
    HostState state;

    // Round k chooses every menu's k-th entry, as a host's menus do, then reads them all back.
    for (size_t k = 0;; ++k)
    {
        std::vector<const Entry*> chosen;
        for (const auto& entries : entriesByParameter)
            if (k < entries.size())
                chosen.push_back (&entries[k]);

        if (chosen.empty())
            break;

        for (const auto* entry : chosen)
            ASSERT_TRUE (instance->midiInput()->addPatchSet (0, entry->parameter->urid, entry->value));
        instance->run (blockSize);

        state.save (*instance);
        state.restore (*instance);
        instance->run (blockSize);
        const auto told = toldValues (*instance);

        for (const auto* entry : chosen)
        {
            const auto value = told.find (entry->parameter->urid);
            ASSERT_NE (value, told.end()) << entry->parameter->id;
            EXPECT_EQ (value->second, entry->expected) << entry->parameter->id << ": \"" << entry->label << "\"";
        }
    }
}
} // namespace

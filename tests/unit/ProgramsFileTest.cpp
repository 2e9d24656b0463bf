#include "ProcessorHarness.h"
#include "RoutingStateFixtures.h"

#include <sys/resource.h>

#include <csignal>
#include <mutex>
#include <thread>

using namespace routing_fixtures;

namespace
{
juce::Array<juce::var> threePresets()
{
    return { presetObject ("Soft", { { "Attack", 10.0 }, { "Decay", 30.0 }, { "Gain", -6.0 } }),
             presetObject ("Bright", { { "Attack", 20.0 }, { "Freq", 8000.0 } }),
             presetObject ("Third",
                           { { "Attack", 42.0 }, { "Decay", 7.5 }, { "Mod_LFO2_Q", 0.5 }, { "Octave", 3.0 } }) };
}

juce::MemoryBlock fileBytes()
{
    juce::MemoryBlock bytes;
    presetsFile().loadFileAsData (bytes);
    return bytes;
}

juce::var parsedFile() { return juce::JSON::parse (presetsFile().loadFileAsString()); }

juce::Array<juce::var> fileElements()
{
    const auto root = parsedFile();
    if (auto* object = root.getDynamicObject())
        if (auto* array = object->getProperty (pluginPresetFileCheckName).getArray())
            return *array;
    return {};
}

juce::StringArray namesIn (const juce::Array<juce::var>& elements)
{
    juce::StringArray names;
    for (const auto& element : elements)
        names.add (element.isObject() ? element["PresetName"].toString() : "<" + element.toString() + ">");
    return names;
}

int indexOfParameter (OstrelAudioProcessor& processor, const juce::String& paramID)
{
    int k = 0;
    for (auto* group : processor.allConfigs)
        for (const auto& config : *group)
        {
            if (config.paramID == paramID)
                return k;
            ++k;
        }
    return -1;
}

/** Records the host's "program changed" calls, on whatever thread they come, and calls back into the processor from
    inside them as a host may: on the same thread, and on another one when no lock of the plug-in is held. */
struct HostProgramListener : public juce::AudioProcessorListener
{
    explicit HostProgramListener (OstrelAudioProcessor& p) : processor (p) { host().addListener (this); }
    ~HostProgramListener() override { host().removeListener (this); }

    juce::AudioProcessor& host() { return processor; }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (!details.programChanged)
            return;

        // A lock held across this call would keep another thread out of it.
        bool locksFree = false;
        std::thread other (
            [this, &locksFree]
            {
                if (!processor.programsLock.tryEnter())
                    return;
                const auto stateFree = processor.stateLock.tryEnter();
                processor.programsLock.exit();
                if (stateFree)
                    processor.stateLock.exit();
                locksFree = stateFree && processor.getNumPrograms() > 0;
            });
        other.join();

        juce::StringArray names;
        for (int n = 1; n < processor.getNumPrograms(); ++n) // program 0 is "Init"
            names.add (processor.getProgramName (n));

        const std::scoped_lock lock (mutex);
        calls.push_back ({ locksFree, names.joinIntoString (" ") });
    }

    struct Call
    {
        bool locksFree = false;
        juce::String programNames; // as the host saw them from inside the call
    };

    std::vector<Call> takeCalls()
    {
        const std::scoped_lock lock (mutex);
        return std::exchange (calls, {});
    }

    OstrelAudioProcessor& processor;
    std::mutex mutex;
    std::vector<Call> calls;
};

/** "Name=Attack" for each program, in order. */
std::string namesAndAttacks (const std::vector<OstrelProgram>& programs)
{
    juce::StringArray out;
    for (const auto& program : programs)
        out.add (program.name + "=" + juce::String (program.values.empty() ? 0.0f : program.values[0]));
    return out.joinIntoString (" ").toStdString();
}
} // namespace

TEST (Programs, HostOperationsWithoutPresetsFile)
{
    OstrelAudioProcessor processor;
    testing_helpers::setRaw (processor, "Attack", 33.0f);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Init");
    EXPECT_EQ (processor.getProgramName (1), "NoPreset");

    processor.setCurrentProgram (1);
    processor.setCurrentProgram (0);
    EXPECT_FLOAT_EQ (rawValue (processor, "Attack"), 33.0f);
    EXPECT_TRUE (testing_helpers::documentsFolder().isDirectory());
}

TEST (Programs, HostOperationsWithThreePresets)
{
    writePresetsFile (presetsText (threePresets()));
    OstrelAudioProcessor processor;

    ASSERT_EQ (processor.programs.size(), 3u);
    EXPECT_EQ (processor.getNumPrograms(), 4) << "program 0 is Init, so every preset has its own number";

    const std::pair<int, const char*> names[]{ { 0, "Init" },  { 1, "Soft" },     { 2, "Bright" },
                                               { 3, "Third" }, { 4, "NoPreset" }, { -1, "NoPreset" } };
    for (const auto& [index, name] : names)
        EXPECT_EQ (processor.getProgramName (index), name) << index;

    processor.changeProgramName (1, "Renamed");
    EXPECT_EQ (processor.getProgramName (1), "Soft");

    testing_helpers::setRaw (processor, "Attack", 5.0f);
    for (auto index : { 0, 4, -1, 99 })
    {
        processor.setCurrentProgram (index);
        EXPECT_FLOAT_EQ (rawValue (processor, "Attack"), 5.0f) << index;
    }

    processor.setCurrentProgram (3);
    EXPECT_FLOAT_EQ (rawValue (processor, "Attack"), 42.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "Decay"), 7.5f);
    EXPECT_FLOAT_EQ (rawValue (processor, "Mod_LFO2_Q"), 0.5f);
    EXPECT_FLOAT_EQ (rawValue (processor, "Octave"), 3.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "Release"), 0.0f) << "a missing key is 0";
    EXPECT_FLOAT_EQ (rawValue (processor, "Sustain"), 0.01f) << "0 is below Sustain's range";
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (Programs, ProgramValueEqualToAStaleTreeValueStillReachesTheParameter)
{
    writePresetsFile (presetsText (threePresets()));
    OstrelAudioProcessor processor;

    processor.setCurrentProgram (3); // the tree now holds Attack 42
    testing_helpers::setRaw (processor, "Attack", 60.0f);
    processor.setCurrentProgram (3);
    EXPECT_FLOAT_EQ (rawValue (processor, "Attack"), 42.0f);
}

TEST (Programs, ReadingIsForgivingAboutElementsAndKeys)
{
    juce::Array<juce::var> elements{
        7,
        presetObject ("NoDecay", { { "Attack", 1.5 }, { "Sustain", 0.5 }, { "Mod_Rand_Gain", -0.25 } }),
        "text",
        presetObject ({}, { { "Attack", 2.0 } }, "/pictures/cat.png"),
        juce::var (juce::Array<juce::var>{ 1, 2 })
    };
    writePresetsFile (presetsText (elements));

    OstrelAudioProcessor processor;
    ASSERT_EQ (processor.programs.size(), 2u);

    const auto& noDecay = processor.programs[0];
    EXPECT_EQ (noDecay.name, "NoDecay");
    ASSERT_EQ (noDecay.values.size(), 1027u);
    EXPECT_FLOAT_EQ (noDecay.values[0], 1.5f);
    EXPECT_FLOAT_EQ (noDecay.values[1], 0.0f);
    EXPECT_FLOAT_EQ (noDecay.values[2], 0.5f);
    EXPECT_FLOAT_EQ (noDecay.values[(size_t) indexOfParameter (processor, "Mod_Rand_Gain")], -0.25f);
    EXPECT_TRUE (noDecay.imagePath.isEmpty());

    EXPECT_EQ (processor.programs[1].name, "");
    EXPECT_EQ (processor.programs[1].imagePath, "/pictures/cat.png");
}

TEST (Programs, FilesWithoutAPresetArrayGiveNoPresets)
{
    const juce::String texts[]{
        presetsText (threePresets(), "Presets"),
        "[1, 2, 3]",
        "{\"OstrelPresets.json\": {\"PresetName\": \"x\"}}",
        "not json at all {",
        "",
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.substring (0, 40).toStdString());
        writePresetsFile (text, false);
        OstrelAudioProcessor processor;
        EXPECT_TRUE (processor.programs.empty());
        EXPECT_EQ (processor.getNumPrograms(), 1);
    }
}

TEST (Programs, TrailingZeroByteIsReadAndWrittenAndTheFileReadsBackIdentically)
{
    writePresetsFile (presetsText (threePresets()), true);

    OstrelAudioProcessor writer;
    ASSERT_EQ (writer.programs.size(), 3u);
    testing_helpers::setRaw (writer, "Attack", 12.34f);
    testing_helpers::setRaw (writer, "Sustain", 0.1f);
    testing_helpers::setRaw (writer, "Mod_Env3_..", -0.75f);
    auto lead = writer.makeProgramFromCurrentSettings ("Lead");
    lead.imagePath = "/pictures/dog.png";
    ASSERT_TRUE (writer.savePreset (lead));

    const auto bytes = fileBytes();
    ASSERT_GT (bytes.getSize(), 2u);
    EXPECT_EQ (bytes[bytes.getSize() - 1], 0) << "one zero byte after the text";
    EXPECT_EQ (bytes[bytes.getSize() - 2], '}');
    EXPECT_EQ (juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (bytes.getData()))).indexOfChar ('\n'),
               -1)
        << "all on one line";

    OstrelAudioProcessor reader;
    ASSERT_EQ (reader.programs.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (reader.programs[i].name, writer.programs[i].name);
        EXPECT_EQ (reader.programs[i].values, writer.programs[i].values) << i;
        EXPECT_EQ (reader.programs[i].imagePath, writer.programs[i].imagePath);
    }
    EXPECT_EQ (reader.programs[3].values, allRawValues (writer));
    EXPECT_EQ (reader.programs[3].imagePath, "/pictures/dog.png");
}

TEST (Programs, EscapedCharactersBeyondSixteenBitsReadBackAsWritten)
{
    // The writer escapes such a character as a pair of UTF-16 halves, which the reader must join again.
    const juce::String keys (juce::CharPointer_UTF8 ("Keys \xf0\x9f\x8e\xb9"));
    OstrelAudioProcessor processor;
    const auto written = juce::JSON::toString (juce::var (keys));
    ASSERT_TRUE (written.containsIgnoreCase ("\\ud83c\\udfb9")) << written;

    const std::pair<juce::String, juce::String> cases[] = {
        { written, keys },
        { "\"a\\uD83C\\uDFB9b\"",
          juce::String (juce::CharPointer_UTF8 ("a\xf0\x9f\x8e\xb9"
                                                "b")) },                                    // upper case
        { "'\\ud83c\\udfb9'", juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9")) }, // single quotes
        { "\"\\\\ud83c\\\\udfb9\"", "\\ud83c\\udfb9" }, // escaped backslashes: no escapes at all
        { "\"\\u00e9\\u0041\"",
          juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"
                                                "A")) }, // no pair
    };

    for (const auto& [name, expected] : cases)
    {
        const auto text = "{\"OstrelPresets.json\": [{\"PresetName\": " + name + ", \"Attack\": 5}]}";
        const auto programs = processor.presetsFileFormat.parse (text);
        ASSERT_EQ (programs.size(), 1u) << text;
        EXPECT_EQ (programs[0].name, expected) << text;
        EXPECT_EQ (programs[0].values[0], 5.0f) << text;
    }
}

TEST (Programs, WrittenPresetHasItsKeysInModelOrder)
{
    OstrelAudioProcessor processor;
    ASSERT_TRUE (processor.savePreset (processor.makeProgramFromCurrentSettings ("Order")));

    const auto elements = fileElements();
    ASSERT_EQ (elements.size(), 1);
    const auto& properties = elements[0].getDynamicObject()->getProperties();
    ASSERT_EQ (properties.size(), 1 + 1027) << "no imagePath without a picture";
    EXPECT_EQ (properties.getName (0).toString(), "PresetName");
    EXPECT_EQ (properties.getName (1).toString(), "Attack");
    EXPECT_EQ (properties.getName (2).toString(), "Decay");
    EXPECT_EQ (properties.getName (1027).toString(), "Mod_Rand_Release4");
}

TEST (Programs, SaveReplacesEveryPresetOfTheSameNameInPlace)
{
    juce::Array<juce::var> elements{ presetObject ("Pad", { { "Attack", 1.0 } }),
                                     "keep me",
                                     presetObject ("Bass", { { "Attack", 2.0 } }),
                                     presetObject ("Pad", { { "Attack", 3.0 } }),
                                     presetObject ("pad", { { "Attack", 4.0 } }) };
    writePresetsFile (presetsText (elements));

    OstrelAudioProcessor processor;
    ASSERT_EQ (processor.programs.size(), 4u);
    testing_helpers::setRaw (processor, "Attack", 55.0f);
    ASSERT_TRUE (processor.savePreset (processor.makeProgramFromCurrentSettings ("Pad")));

    const auto written = fileElements();
    EXPECT_EQ (namesIn (written), juce::StringArray ({ "Pad", "<keep me>", "Bass", "Pad", "pad" }));
    EXPECT_DOUBLE_EQ ((double) written[0]["Attack"], 55.0);
    EXPECT_DOUBLE_EQ ((double) written[3]["Attack"], 55.0);
    EXPECT_DOUBLE_EQ ((double) written[4]["Attack"], 4.0) << "names match case-sensitively";

    ASSERT_EQ (processor.programs.size(), 4u);
    EXPECT_FLOAT_EQ (processor.programs[0].values[0], 55.0f);
    EXPECT_FLOAT_EQ (processor.programs[2].values[0], 55.0f);
    EXPECT_FLOAT_EQ (processor.programs[3].values[0], 4.0f);
}

TEST (Programs, SaveAppendsANewNameAndAWrongRootIsReplaced)
{
    writePresetsFile (presetsText (threePresets(), "SomethingElse"));
    OstrelAudioProcessor processor;
    ASSERT_TRUE (processor.programs.empty());

    ASSERT_TRUE (processor.savePreset (processor.makeProgramFromCurrentSettings ("Lead")));
    EXPECT_EQ (namesIn (fileElements()), juce::StringArray ({ "Lead" }));
    const auto root = parsedFile();
    ASSERT_TRUE (root.isObject());
    EXPECT_EQ (root.getDynamicObject()->getProperties().size(), 1);
    EXPECT_EQ (processor.getNumPrograms(), 2);
    EXPECT_EQ (processor.getProgramName (1), "Lead");
    EXPECT_EQ (processor.presetsFile, presetsFile());
}

TEST (Programs, DeleteErasesTheProgramAndThePresetBehindItFromTheFile)
{
    juce::Array<juce::var> elements{ presetObject ("A", {}), presetObject ("B", {}), presetObject ("C", {}), 3,
                                     presetObject ("D", {}), presetObject ("C", {}), presetObject ("E", {}) };
    writePresetsFile (presetsText (elements));
    OstrelAudioProcessor processor;
    ASSERT_EQ (processor.programs.size(), 6u);

    EXPECT_FALSE (processor.deletePreset (6));
    EXPECT_FALSE (processor.deletePreset (-1));
    EXPECT_EQ (processor.programs.size(), 6u);

    ASSERT_TRUE (processor.deletePreset (2)); // preset number 3, the first "C"
    EXPECT_EQ (processor.programs.size(), 5u);
    EXPECT_EQ (processor.getProgramName (3), "D");
    EXPECT_EQ (namesIn (fileElements()), juce::StringArray ({ "A", "B", "<3>", "D", "C", "E" }));
}

TEST (Programs, DeleteOfOneOfSeveralPresetsOfOneNameLeavesTheOthersInTheListAndTheFile)
{
    // Each preset's Attack tells it apart; "Pad" also stands where the reader reads no program (a string, an
    // object inside an array), and unnamed presets all read as the name "".
    const auto pad = [] (double attack) { return presetObject ("Pad", { { "Attack", attack } }); };
    const auto unnamed = [] (double attack) { return presetObject ({}, { { "Attack", attack } }); };
    const juce::Array<juce::var> twoPads{ pad (1), pad (2) };
    const juce::Array<juce::var> skippedFirst{ 7,       "Pad",   juce::Array<juce::var>{ pad (9) },
                                               pad (1), "other", presetObject ("Bass", { { "Attack", 5 } }),
                                               pad (2), pad (3) };
    const juce::Array<juce::var> unnamedOnes{ unnamed (1), "", unnamed (2) };

    struct Case
    {
        const juce::Array<juce::var>& elements;
        int programIndex;
        std::vector<float> attacksLeft; // of the programs, in order
    };
    const Case cases[]{
        { twoPads, 0, { 2 } },
        { twoPads, 1, { 1 } },
        { skippedFirst, 0, { 5, 2, 3 } },
        { skippedFirst, 2, { 1, 5, 3 } },
        { skippedFirst, 3, { 1, 5, 2 } },
        { unnamedOnes, 0, { 2 } },
        { unnamedOnes, 1, { 1 } },
    };

    const auto attacksOf = [] (const std::vector<OstrelProgram>& programs)
    {
        std::vector<float> attacks;
        for (const auto& program : programs)
            attacks.push_back (program.values[0]);
        return attacks;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("deleting program index " + std::to_string (c.programIndex) + " from "
                      + juce::JSON::toString (juce::var (c.elements), true).toStdString());
        writePresetsFile (presetsText (c.elements));

        OstrelAudioProcessor processor;
        ASSERT_TRUE (processor.deletePreset (c.programIndex));
        EXPECT_EQ (attacksOf (processor.programs), c.attacksLeft);

        // The file keeps every other element as it was, and reads back as the list stands.
        auto expectedElements = c.elements;
        for (int i = 0, programs = 0; i < expectedElements.size(); ++i)
            if (expectedElements[i].getDynamicObject() != nullptr && programs++ == c.programIndex)
                expectedElements.remove (i--);
        EXPECT_EQ (juce::JSON::toString (juce::var (fileElements()), true),
                   juce::JSON::toString (juce::var (expectedElements), true));

        OstrelAudioProcessor reopened;
        ASSERT_EQ (reopened.programs.size(), processor.programs.size());
        for (size_t i = 0; i < processor.programs.size(); ++i)
        {
            EXPECT_EQ (reopened.programs[i].name, processor.programs[i].name) << i;
            EXPECT_EQ (reopened.programs[i].values, processor.programs[i].values) << i;
        }
    }
}

TEST (Programs, DeleteOfAPresetAnotherInstanceAlreadyRemovedRemovesNoOther)
{
    writePresetsFile (
        presetsText ({ presetObject ("Pad", { { "Attack", 1.0 } }), presetObject ("Pad", { { "Attack", 2.0 } }) }));
    OstrelAudioProcessor first, second;

    ASSERT_TRUE (first.deletePreset (1));
    const auto result = second.deletePreset (1);
    EXPECT_FALSE (result.written);
    EXPECT_TRUE (result.presetNotInFile);

    const auto left = fileElements();
    ASSERT_EQ (left.size(), 1);
    EXPECT_DOUBLE_EQ ((double) left[0]["Attack"], 1.0);
}

TEST (Programs, TheHostIsToldOfEveryChangeOfTheProgramListWithNoLockHeld)
{
    writePresetsFile (presetsText (threePresets()));
    OstrelAudioProcessor processor;
    HostProgramListener host (processor);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        const char* namesSeen; // nullptr: the host is not told
    };
    const Case cases[]{
        { "Save of a new name",
          [&] { processor.savePreset (processor.makeProgramFromCurrentSettings ("Lead")); },
          "Soft Bright Third Lead" },
        { "Save over a name",
          [&] { processor.savePreset (processor.makeProgramFromCurrentSettings ("Soft")); },
          "Soft Bright Third Lead" },
        { "Delete", [&] { processor.deletePreset (1); }, "Soft Third Lead" },
        { "Delete of a number with no program", [&] { processor.deletePreset (3); }, nullptr },
        { "Delete of a negative number", [&] { processor.deletePreset (-1); }, nullptr },
        { "Delete of the last ones",
          [&]
          {
              processor.deletePreset (2);
              processor.deletePreset (1);
          },
          "Soft" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        const auto calls = host.takeCalls();
        if (c.namesSeen == nullptr)
        {
            EXPECT_TRUE (calls.empty());
            continue;
        }
        ASSERT_FALSE (calls.empty());
        EXPECT_TRUE (calls.back().locksFree);
        EXPECT_EQ (calls.back().programNames, c.namesSeen) << "the list is changed before the host is told";
    }
}

TEST (Programs, DeleteAfterAnotherInstanceRewroteTheFileErasesTheChosenPresetOrNone)
{
    // Two presets share a name and each preset's Attack tells it apart.
    const juce::Array<juce::var> start{ presetObject ("Pad", { { "Attack", 1.0 } }),
                                        presetObject ("Bass", { { "Attack", 2.0 } }),
                                        presetObject ("Pad", { { "Attack", 3.0 } }) };
    const auto saveWithAttack = [] (OstrelAudioProcessor& p, const juce::String& name, float attack)
    {
        testing_helpers::setRaw (p, "Attack", attack);
        p.savePreset (p.makeProgramFromCurrentSettings (name));
    };

    struct Case
    {
        const char* what;
        std::function<void (OstrelAudioProcessor&)> otherInstance;
        int chosen; // B's program index
        std::string fileAfter;
        bool erased;
    };
    const Case cases[]{
        { "A saved a new preset", [&] (auto& a) { saveWithAttack (a, "Lead", 7.0f); }, 2, "Pad=1 Bass=2 Lead=7", true },
        { "A deleted an earlier one", [] (auto& a) { a.deletePreset (0); }, 2, "Bass=2", true },
        { "A deleted the same one", [] (auto& a) { a.deletePreset (0); }, 0, "Bass=2 Pad=3", false },
        { "A changed the values of the same name",
          [&] (auto& a) { saveWithAttack (a, "Bass", 9.0f); },
          1,
          "Pad=1 Bass=9 Pad=3",
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writePresetsFile (presetsText (start));
        OstrelAudioProcessor a, b;
        HostProgramListener host (b);

        c.otherInstance (a);
        const auto result = b.deletePreset (c.chosen);

        EXPECT_EQ (result.written, c.erased);
        EXPECT_EQ (result.presetNotInFile, !c.erased);
        const auto fileNow = b.presetsFileFormat.parse (presetsFile().loadFileAsString());
        EXPECT_EQ (namesAndAttacks (fileNow), c.fileAfter);
        EXPECT_EQ (namesAndAttacks (b.programs), c.fileAfter) << "host program N is the file's preset N";
        EXPECT_EQ (host.takeCalls().size(), 1u) << "the list changed either way";
    }
}

TEST (Programs, FailedRewriteLeavesTheOldFile)
{
    writePresetsFile (presetsText ({ presetObject ("Old", { { "Attack", 1.0 } }) }));
    const auto before = fileBytes();
    OstrelAudioProcessor processor;

    // Every write beyond a few bytes fails, as on a full disk; a preset is far longer.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit oldLimit{};
    getrlimit (RLIMIT_FSIZE, &oldLimit);
    rlimit limit = oldLimit;
    limit.rlim_cur = 4096;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limit), 0);

    const auto saved = processor.savePreset (processor.makeProgramFromCurrentSettings ("New"));

    setrlimit (RLIMIT_FSIZE, &oldLimit);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (saved);
    EXPECT_EQ (fileBytes(), before);
    EXPECT_EQ (processor.programs.size(), 2u) << "the program list changes all the same";
    EXPECT_EQ (testing_helpers::documentsFolder().findChildFiles (juce::File::findFiles, false).size(), 1)
        << "no temporary file is left behind";

    // A write cut short that fits the stream's buffer, which the stream itself does not report: a delete from a
    // small file under a limit shorter than the file.
    limit.rlim_cur = 16;
    std::signal (SIGXFSZ, SIG_IGN);
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limit), 0);

    const auto deleted = processor.deletePreset (0);

    setrlimit (RLIMIT_FSIZE, &oldLimit);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (deleted);
    EXPECT_EQ (fileBytes(), before);
    EXPECT_EQ (processor.programs.size(), 1u);
    EXPECT_EQ (testing_helpers::documentsFolder().findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST (Programs, ValuesOutOfRangeAreClampedAndNaNGivesTheDefault)
{
    juce::Array<juce::var> elements{ presetObject ("Wild",
                                                   { { "Attack", 1.0e9 },
                                                     { "Gain", -1.0e9 },
                                                     { "Freq", 1.0e300 },
                                                     { "Mod_LFO1_Q", 7.0 },
                                                     { "Octave", 99.0 },
                                                     { "Mono", -3.0 } }) };
    writePresetsFile (presetsText (elements));
    OstrelAudioProcessor processor;
    ASSERT_EQ (processor.programs.size(), 1u);

    auto withNaN = processor.programs[0];
    withNaN.name = "NaN";
    withNaN.values[1] = std::numeric_limits<float>::quiet_NaN(); // Decay
    withNaN.values[2] = std::numeric_limits<float>::infinity();  // Sustain
    processor.programs.push_back (withNaN);

    processor.setCurrentProgram (1);
    const std::pair<const char*, float> expected[]{ { "Attack", 100.0f },   { "Gain", -48.0f }, { "Freq", 20000.0f },
                                                    { "Mod_LFO1_Q", 1.0f }, { "Octave", 4.0f }, { "Mono", 0.0f } };
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (rawValue (processor, id), value) << id;

    processor.setCurrentProgram (2);
    EXPECT_FLOAT_EQ (rawValue (processor, "Decay"), 20.0f) << "NaN gives the default";
    EXPECT_FLOAT_EQ (rawValue (processor, "Sustain"), 1.0f);

    for (auto* group : processor.allConfigs)
        for (const auto& config : *group)
            EXPECT_TRUE (std::isfinite (config.raw())) << config.paramID;
}

TEST (Programs, ProgramWithoutPictureDropsThePictureAndClearsTheGrid)
{
    writePresetsFile (presetsText (threePresets()));
    OstrelAudioProcessor processor;
    processor.transformedImage = smallPicture();
    processor.imagePath = "/pictures/old.png";
    processor.imageGrid[1234].store (0.5f);

    processor.setCurrentProgram (1);

    EXPECT_FALSE (processor.transformedImage.isValid());
    EXPECT_TRUE (processor.getImagePath().isEmpty());
    EXPECT_EQ (processor.imageGrid[1234].load(), 0.0f);
}

TEST (Programs, ProgramWithPictureLoadsIt)
{
    const auto picture = writePng (picturesFolder().getChildFile ("program.png"));
    writePresetsFile (presetsText ({ presetObject ("Pictured", { { "Attack", 3.0 } }, picture.getFullPathName()) }));
    OstrelAudioProcessor processor;
    processor.imageGrid[77].store (0.25f);

    processor.setCurrentProgram (1);

    EXPECT_EQ (processor.getImagePath(), picture.getFullPathName());
    EXPECT_TRUE (processor.loadedImage.isValid());
    EXPECT_TRUE (processor.transformedImage.isValid());
    EXPECT_EQ (processor.imageGrid[77].load(), 0.0f) << "the grid waits for the next transform pass";
}

TEST (Programs, PresetFileFormatIsStable)
{
    // Generated once by this code and committed: a presets file of an earlier build must still load.
    const auto frozen = frozenFixturesFolder().getChildFile ("OstrelPresets-v1.json");
    ASSERT_TRUE (frozen.existsAsFile());
    testing_helpers::documentsFolder().createDirectory();
    ASSERT_TRUE (frozen.copyFileTo (presetsFile()));

    OstrelAudioProcessor processor;
    ASSERT_EQ (processor.programs.size(), 2u);
    EXPECT_EQ (processor.getProgramName (1), "Frozen Lead");
    EXPECT_EQ (processor.getProgramName (2), "Frozen Pad");
    EXPECT_EQ (processor.programs[1].imagePath, "/pictures/frozen.png");

    processor.setCurrentProgram (1);
    EXPECT_FLOAT_EQ (rawValue (processor, "Attack"), 12.5f);
    EXPECT_FLOAT_EQ (rawValue (processor, "Freq"), 1234.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "Mod_LFO1_Freq"), 0.5f);
    EXPECT_FLOAT_EQ (rawValue (processor, "Mod_Vel_Gain"), -0.25f);
}

TEST (Programs, SaveAndDeleteKeepAnUnreadableFileInABackupBesideIt)
{
    const juce::String unreadable[]{
        "not json at all {",
        "[1, 2, 3]",
        presetsText (threePresets(), "SomethingElse"),
        "{\"OstrelPresets.json\": {\"PresetName\": \"x\"}}",
        juce::String::repeatedString ("[", 5000),
    };

    for (const auto deleting : { false, true })
    {
        for (const auto& text : unreadable)
        {
            SCOPED_TRACE ((deleting ? "Delete after " : "Save after ") + text.substring (0, 40).toStdString());
            writePresetsFile (text);
            const auto oldBytes = fileBytes();

            OstrelAudioProcessor processor;
            ASSERT_TRUE (processor.programs.empty());
            processor.programs.push_back (processor.makeProgramFromCurrentSettings ("Gone"));

            const auto result = deleting ? processor.deletePreset (0)
                                         : processor.savePreset (processor.makeProgramFromCurrentSettings ("New"));
            EXPECT_TRUE (result.written);

            const auto backup = result.unreadableFileBackup;
            EXPECT_EQ (backup.getParentDirectory(), presetsFile().getParentDirectory());
            // "OstrelPresets.unreadable-" + date + "-" + time (+ a counter) + ".json"
            const auto stamp = backup.getFileName().fromFirstOccurrenceOf ("OstrelPresets.unreadable-", false, false);
            EXPECT_TRUE (stamp.endsWith (".json") && stamp[8] == '-'
                         && stamp.substring (0, 15).removeCharacters ("-").containsOnly ("0123456789")
                         && stamp.substring (0, 15).length() == 15)
                << backup.getFileName();

            juce::MemoryBlock backedUp;
            ASSERT_TRUE (backup.loadFileAsData (backedUp));
            EXPECT_EQ (backedUp, oldBytes) << "the old bytes are kept";

            // The new file holds what it would after a file with no presets at all.
            EXPECT_EQ (namesIn (fileElements()), deleting ? juce::StringArray() : juce::StringArray ({ "New" }));
            ASSERT_TRUE (backup.deleteFile());
        }
    }
}

TEST (Programs, BackupsNeverOverwriteEachOtherAndReadableFilesHaveNone)
{
    std::vector<juce::File> backups;

    for (int i = 0; i < 3; ++i)
    {
        writePresetsFile ("unreadable " + juce::String (i));
        OstrelAudioProcessor processor;
        const auto result = processor.savePreset (processor.makeProgramFromCurrentSettings ("New"));
        ASSERT_TRUE (result.written);
        backups.push_back (result.unreadableFileBackup);
    }

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (backups[(size_t) i].loadFileAsString(),
                   "unreadable " + juce::String (i) + juce::String::charToString (0))
            << "each backup holds its own file, also within one second";

    OstrelAudioProcessor processor;
    ASSERT_EQ (processor.programs.size(), 1u);
    for (const auto& result :
         { processor.savePreset (processor.makeProgramFromCurrentSettings ("Other")), processor.deletePreset (0) })
    {
        EXPECT_TRUE (result.written);
        EXPECT_EQ (result.unreadableFileBackup, juce::File());
    }
    EXPECT_EQ (
        testing_helpers::documentsFolder().findChildFiles (juce::File::findFiles, false, "*.unreadable-*").size(),
        3);
}

TEST (Programs, ProgramWithoutPictureLeavesAStateThatNamesNone)
{
    const auto picture = writePng (picturesFolder().getChildFile ("loud.png"), smallPicture (64, 64));
    writePresetsFile (
        presetsText ({ presetObject ("Pictured", {}, picture.getFullPathName()), presetObject ("Plain", {}) }));

    block_testing::ProcessorHarness host;
    host.processor->setCurrentProgram (1);
    host.processor->setCurrentProgram (2);
    const auto state = stateOf (*host.processor);

    const auto xml = xmlOf (state);
    ASSERT_NE (xml, nullptr);
    const auto* node = xml->getChildByName ("ImagePath");
    EXPECT_TRUE (node == nullptr || node->getStringAttribute ("path").isEmpty());

    // The reopened project plays no picture: with the grid left alone, a note of the picture oscillator is silent.
    block_testing::ProcessorHarness reopened;
    restore (*reopened.processor, state);
    EXPECT_TRUE (reopened.processor->getImagePath().isEmpty());
    EXPECT_FALSE (reopened.processor->transformedImage.isValid());
    juce::Thread::sleep (100); // three passes of the image thread, had it a picture
    EXPECT_EQ (block_testing::peak (reopened.run (4096, { block_testing::noteOn (0, 60) })), 0.0f);
}

TEST (Programs, ChangingToAProgramWithoutPictureWhileTheImageThreadRunsLeavesTheGridZero)
{
    juce::Image white (juce::Image::RGB, 512, 512, false);
    white.clear (white.getBounds(), juce::Colours::white);
    const auto picture = writePng (picturesFolder().getChildFile ("white.png"), white);
    writePresetsFile (
        presetsText ({ presetObject ("Pictured", {}, picture.getFullPathName()), presetObject ("Plain", {}) }));

    OstrelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512); // the image thread transforms from now on

    const auto gridIsZero = [&processor]
    {
        for (const auto& cell : processor.imageGrid)
            if (cell.load (std::memory_order_relaxed) != 0.0f)
                return false;
        return true;
    };

    int nonZero = 0;
    for (int change = 0; change < 200; ++change)
    {
        processor.setCurrentProgram (change % 2 == 0 ? 1 : 2);
        if (change % 2 == 0)
        {
            juce::Thread::sleep (change % 8); // lets a pass of the new picture start, at varying points
            continue;
        }

        juce::Thread::sleep (40); // one period of the image thread
        if (!gridIsZero())
            ++nonZero;
    }

    EXPECT_EQ (nonZero, 0);
}

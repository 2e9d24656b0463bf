// The presets bar: its layout, the box's items, choosing, saving and deleting presets through its dialogs, names
// kept as typed, a presets file that cannot be written, and dialogs answered after the bar is gone.
#include "EditorFixture.h"
#include "RoutingStateFixtures.h"
#include "editor/controls/AlertWindowLauncher.h"

#include <sys/resource.h>

#include <csignal>

using namespace editor_testing;
using routing_fixtures::presetObject;
using routing_fixtures::presetsFile;
using routing_fixtures::presetsText;
using routing_fixtures::writePresetsFile;

namespace
{
using Items = std::vector<std::pair<int, juce::String>>;

/** The box's items as {id, text}, in order. */
Items itemsOf (const juce::ComboBox& box)
{
    // Pairs each item's id with its text by index, so tests check the numbering and the order
    // together.
    Items items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.emplace_back (box.getItemId (i), box.getItemText (i));
    return items;
}

/** Presets of the given names, each with its own "Attack". */
void writePresets (const juce::StringArray& names)
{
    // Attack is 10 × (position + 1): the first name gets 10, the second 20, the third 30. Later
    // checks recognise a preset by that value.
    juce::Array<juce::var> presets;
    for (int i = 0; i < names.size(); ++i)
        presets.add (presetObject (names[i], { { "Attack", 10.0 * (i + 1) } }));
    writePresetsFile (presetsText (presets));
}

juce::Array<juce::var> filePresets()
{
    // Parses the presets file directly. Anything without a preset array under
    // pluginPresetFileCheckName reads as an empty list, including a missing file.
    const auto root = juce::JSON::parse (presetsFile().loadFileAsString());
    if (auto* array = root[juce::Identifier (pluginPresetFileCheckName)].getArray())
        return *array;
    return {};
}

juce::StringArray fileNames()
{
    juce::StringArray names;
    for (const auto& preset : filePresets())
        names.add (preset["PresetName"].toString());
    return names;
}

// Names of the processor's programs in memory, to compare with fileNames when the file and the
// list must agree.
juce::StringArray programNames (OstrelAudioProcessor& processor)
{
    juce::StringArray names;
    for (const auto& program : processor.programs)
        names.add (program.name);
    return names;
}

// Raw bytes, so "left as it was" is checked byte for byte and not just as parsed content.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** Clicks a button as the user does: the framework delivers the click later, on the message thread. */
void press (juce::Button& button)
{
    button.triggerClick();
    runFor (20);
}

/** The window with its dialogs recorded and answered by the test. */
struct BarHarness
{
    // The fake launcher is installed on the editor once, at construction, before any test presses
    // a button.
    BarHarness() { harness.editor().setDialogLauncher (std::make_unique<FakeDialogLauncher> (dialogs)); }

    NameLabel& bar() { return harness.editor().presetsBar; }
    OstrelAudioProcessor& processor() { return harness.processor(); }
    FakeDialogs::Request& lastRequest() { return dialogs->requests.back(); }

    /** Save, then the name dialog answered with result and text. */
    void save (const juce::String& name, int result = 1)
    {
        // The number of requests before the press gives the new request's index, which answer then
        // uses. The ASSERT returns from save early if no dialog opened.
        const auto before = dialogs->requests.size();
        press (bar().saveButton);
        ASSERT_EQ (dialogs->requests.size(), before + 1);
        dialogs->answer (before, result, name);
    }

    /** The item at index chosen, then Del, then the question answered with result. */
    void deleteItem (int index, int result = 1)
    {
        // Selection without notification, so choosing the item does not apply its program; only
        // Del acts on it.
        bar().presetsBox.setSelectedItemIndex (index, juce::dontSendNotification);
        const auto before = dialogs->requests.size();
        press (bar().deleteButton);
        ASSERT_EQ (dialogs->requests.size(), before + 1);
        dialogs->answer (before, result);
    }

    // Declared before harness, so the record is built first and destroyed after the editor that
    // holds the launcher.
    const std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    EditorHarness harness;
};

/** Every test starts without a presets file and leaves none. */
class PresetsBar : public ::testing::Test
{
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

    // deleteRecursively removes the folder. deleteFile then removes a plain file left where the
    // folder should be, as the unwritable-file test leaves one.
    static void clear()
    {
        auto folder = testing_helpers::documentsFolder();
        folder.deleteRecursively();
        folder.deleteFile();
    }
};
} // namespace

TEST_F (PresetsBar, LaysOutItsPartsInItsCellAndListsThePresetsByProgramNumber)
{
    writePresets ({ "Soft", "Bright", "Third" });
    BarHarness h;
    auto& bar = h.bar();

    // The bar's own bounds come from the layout for a 900 × 700 window; the cells listed next are
    // relative to the bar.
    EXPECT_EQ (bar.getBounds(), EditorLayout::forSize (900, 700).presetsBar);
    const std::pair<juce::Component*, juce::Rectangle<int>> cells[] = {
        { &bar.titleLabel, { 0, 0, 241, 26 } },   { &bar.saveButton, { 5, 29, 50, 20 } },
        { &bar.deleteButton, { 5, 55, 50, 20 } }, { &bar.presetsLabel, { 55, 31, 93, 21 } },
        { &bar.presetsBox, { 60, 52, 83, 21 } },  { bar.comboBoxes[0], { 153, 41, 83, 22 } },
    };
    for (const auto& [component, bounds] : cells)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();

    EXPECT_EQ (bar.comboBoxes.size(), 1);
    EXPECT_EQ (bar.comboBoxes[0]->getName(), "OverSample");
    EXPECT_EQ (bar.saveButton.getCaption(), "Save");
    EXPECT_EQ (bar.deleteButton.getCaption(), "Del");
    EXPECT_EQ (bar.presetsLabel.getText(), "Presets:");

    // Ids run 1, 2, 3 with the program numbers, and nothing is selected at first, which is id 0.
    EXPECT_EQ (itemsOf (bar.presetsBox), (Items{ { 1, "Soft" }, { 2, "Bright" }, { 3, "Third" } }))
        << "no \"NoPreset\" after the last preset";
    EXPECT_EQ (bar.presetsBox.getSelectedId(), 0);

    // Choosing an item applies its program.
    bar.presetsBox.setSelectedId (3, juce::sendNotificationSync);
    // "Third" holds Attack 30, from the 10 × position rule of writePresets.
    EXPECT_NEAR (h.harness.host.raw ("Attack"), 30.0f, 1e-4f);
    bar.presetsBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_NEAR (h.harness.host.raw ("Attack"), 10.0f, 1e-4f);
}

TEST_F (PresetsBar, SaveAddsANewNameLastAndReplacesAnExistingOneInPlace)
{
    writePresets ({ "Soft", "Bright" });
    BarHarness h;
    auto& processor = h.processor();

    // Gain is set before Save, so the saved preset records -3 under "Gain".
    h.harness.host.set ("Gain", -3.0f);
    h.save ("Lead");

    const auto& asked = h.dialogs->requests.front();
    EXPECT_EQ (asked.kind, FakeDialogs::Request::Kind::textEntry);
    EXPECT_EQ (asked.title, "Add Preset");
    EXPECT_EQ (asked.message, "Please enter your preset name:");
    EXPECT_EQ (asked.owner, &h.harness.editor());
    EXPECT_EQ (asked.textEntry.editorName, "presetName");
    EXPECT_EQ (asked.textEntry.initialText, "MyPreset");
    EXPECT_EQ (asked.textEntry.label, "Preset Name:");
    ASSERT_EQ (asked.buttons.size(), 2u);
    EXPECT_EQ (asked.buttons[0].text, "OK");
    EXPECT_EQ (asked.buttons[0].result, 1);
    EXPECT_EQ (asked.buttons[1].text, "Cancel");
    EXPECT_EQ (asked.buttons[1].result, 0);

    EXPECT_EQ (programNames (processor), juce::StringArray ({ "Soft", "Bright", "Lead" }));
    EXPECT_EQ (fileNames(), juce::StringArray ({ "Soft", "Bright", "Lead" }));
    EXPECT_NEAR ((double) filePresets()[2]["Gain"], -3.0, 1e-4);
    EXPECT_EQ (itemsOf (h.bar().presetsBox), (Items{ { 1, "Soft" }, { 2, "Bright" }, { 3, "Lead" } }));
    EXPECT_EQ (h.bar().presetsBox.getSelectedId(), 0);

    h.harness.host.set ("Gain", -9.0f);
    // Saving the same name again rewrites preset 3 in place: the file keeps three presets, and the
    // third now holds -9.
    h.save ("Lead");
    EXPECT_EQ (fileNames(), juce::StringArray ({ "Soft", "Bright", "Lead" }));
    EXPECT_NEAR ((double) filePresets()[2]["Gain"], -9.0, 1e-4);
    EXPECT_EQ (itemsOf (h.bar().presetsBox).size(), 3u);

    h.harness.host.set ("Gain", 0.0f);
    // Gain is reset to 0 first, so -9 after choosing item 3 can only come from the rewritten
    // preset.
    h.bar().presetsBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_NEAR (h.harness.host.raw ("Gain"), -9.0f, 1e-4f) << "the box applies the new values";

    // Cancel, an empty name and the untouched default save nothing.
    const auto before = bytesOf (presetsFile());
    h.save ("Other", 0);
    h.save ("");
    h.save ("MyPreset");
    EXPECT_EQ (processor.programs.size(), 3u);
    EXPECT_EQ (bytesOf (presetsFile()), before);
    EXPECT_EQ (h.dialogs->numOpen(), 0) << "and nothing to tell";
}

TEST_F (PresetsBar, TheDefaultNameClearsOnceWhenAChangeLeavesItStanding)
{
    BarHarness h;
    press (h.bar().saveButton);
    ASSERT_EQ (h.dialogs->requests.size(), 1u);
    // The text callback is taken from the recorded request and driven by hand on a text editor of
    // the same name.
    const auto onTextChange = h.lastRequest().textEntry.onTextChange;
    ASSERT_TRUE ((bool) onTextChange);

    juce::TextEditor editor ("presetName");
    const std::pair<const char*, const char*> steps[] = {
        { "MyPresetX", "MyPresetX" }, // typing leaves a name of the user's
        { "MyPreset", "" },           // back at the default: cleared
        { "MyPreset", "MyPreset" },   // once only
    };
    for (const auto& [typed, left] : steps)
    {
        editor.setText (typed, false);
        onTextChange (editor);
        EXPECT_EQ (editor.getText(), left) << typed;
    }
}

TEST_F (PresetsBar, DeleteAsksForTheProgramNumberAndRemovesThatPresetOnly)
{
    writePresets ({ "A", "B", "C", "D", "E" });
    BarHarness h;
    auto& processor = h.processor();
    auto& box = h.bar().presetsBox;

    // Nothing chosen: nothing to ask.
    press (h.bar().deleteButton);
    EXPECT_TRUE (h.dialogs->requests.empty());

    // Item index 2 is program 3, so the question names #3; result 0 is Cancel.
    h.deleteItem (2, 0);
    EXPECT_EQ (h.lastRequest().title, "Delete Preset");
    EXPECT_EQ (h.lastRequest().message, "Are you sure you want to delete preset #3?");
    ASSERT_EQ (h.lastRequest().buttons.size(), 2u);
    EXPECT_EQ (h.lastRequest().buttons[0].text, "Delete");
    EXPECT_EQ (h.lastRequest().buttons[1].text, "Cancel");
    EXPECT_EQ (processor.programs.size(), 5u) << "Cancel";
    EXPECT_EQ (box.getSelectedId(), 3) << "the choice stays";

    h.deleteItem (2);
    EXPECT_EQ (programNames (processor), juce::StringArray ({ "A", "B", "D", "E" }));
    EXPECT_EQ (fileNames(), juce::StringArray ({ "A", "B", "D", "E" }));
    EXPECT_EQ (itemsOf (box), (Items{ { 1, "A" }, { 2, "B" }, { 3, "D" }, { 4, "E" } }));
    // After the Delete the items are renumbered 1 to 4 and nothing is selected.
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (h.dialogs->numOpen(), 0);
}

TEST_F (PresetsBar, DeleteOfOneOfTwoPresetsOfOneNameLeavesTheOther)
{
    for (const auto chosen : { 0, 1 })
    {
        SCOPED_TRACE (chosen);
        // Two presets of one name that differ only in Attack, so the one left shows which was
        // erased.
        writePresets ({ "Pad", "Pad" }); // Attack 10, then 20
        BarHarness h;

        h.deleteItem (chosen);

        const auto kept = chosen == 0 ? 20.0f : 10.0f;
        ASSERT_EQ (h.processor().programs.size(), 1u);
        // The test reads values[0] as the Attack value written by writePresets.
        EXPECT_FLOAT_EQ (h.processor().programs[0].values[0], kept);
        const auto left = filePresets();
        ASSERT_EQ (left.size(), 1);
        EXPECT_FLOAT_EQ ((float) left[0]["Attack"], kept);
        EXPECT_EQ (itemsOf (h.bar().presetsBox), (Items{ { 1, "Pad" } }));
    }
}

TEST_F (PresetsBar, AfterAnotherInstanceChangedTheFileDeleteErasesTheChosenPresetOrNoneAndTheBoxFollowsTheFile)
{
    writePresets ({ "A", "B", "C" });
    BarHarness h;
    // A second processor built on the same presets file reads its own copy of the list.
    OstrelAudioProcessor other; // another instance of the plug-in, sharing the presets file

    // It adds a preset: the bar's Delete erases the chosen one all the same, and then lists the other's too.
    ASSERT_TRUE (other.savePreset (other.makeProgramFromCurrentSettings ("Lead")));
    // The bar's index 0 is still "A", which the file holds, so the Delete goes through; the box is
    // then rebuilt from the file, including the other instance's "Lead".
    h.deleteItem (0);
    EXPECT_EQ (fileNames(), juce::StringArray ({ "B", "C", "Lead" }));
    EXPECT_EQ (itemsOf (h.bar().presetsBox), (Items{ { 1, "B" }, { 2, "C" }, { 3, "Lead" } }));
    EXPECT_EQ (h.dialogs->numOpen(), 0) << "nothing to tell";

    // It deletes the preset the bar then deletes: nothing else goes, and the user is told why nothing did.
    ASSERT_TRUE (other.deletePreset (1)); // its list still holds "A": "B" is its second
    const auto before = bytesOf (presetsFile());
    // The bar's index 0 is now "B", which the other instance has already erased. The file stays
    // byte for byte the same, and the box follows the file, listing "C" and "Lead".
    h.deleteItem (0);
    EXPECT_EQ (bytesOf (presetsFile()), before);
    EXPECT_EQ (itemsOf (h.bar().presetsBox), (Items{ { 1, "C" }, { 2, "Lead" } }));
    ASSERT_EQ (h.dialogs->numOpen(), 1);
    EXPECT_EQ (h.lastRequest().kind, FakeDialogs::Request::Kind::message);
    EXPECT_TRUE (h.lastRequest().message.contains ("changed or deleted elsewhere")) << h.lastRequest().message;
    EXPECT_FALSE (h.lastRequest().message.contains ("could not be written")) << h.lastRequest().message;
}

TEST_F (PresetsBar, WithoutPresetsTheBoxSaysNoPresetAndDeleteOnItErasesNothing)
{
    writePresets ({ "Only" });
    BarHarness h;
    auto& box = h.bar().presetsBox;

    // Deleting the only preset empties both the list and the file; the box then shows a single
    // "NoPreset" item with id 1.
    h.deleteItem (0);
    EXPECT_TRUE (h.processor().programs.empty());
    EXPECT_TRUE (fileNames().isEmpty());
    EXPECT_EQ (itemsOf (box), (Items{ { 1, "NoPreset" } }));

    // Choosing it changes nothing; deleting it asks, then erases nothing and has nothing to report.
    h.harness.host.set ("Attack", 5.0f);
    // Choosing "NoPreset" applies no program, so Attack stays at 5.
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_NEAR (h.harness.host.raw ("Attack"), 5.0f, 1e-4f);
    const auto before = bytesOf (presetsFile());
    // Delete on "NoPreset" still asks, as #1, yet the file keeps its bytes and no message follows.
    h.deleteItem (0);
    EXPECT_EQ (h.lastRequest().message, "Are you sure you want to delete preset #1?");
    EXPECT_EQ (bytesOf (presetsFile()), before);
    EXPECT_EQ (h.dialogs->numOpen(), 0);
    EXPECT_EQ (itemsOf (box), (Items{ { 1, "NoPreset" } }));
}

TEST_F (PresetsBar, APresetWithoutANameHasNoItemAndTheOthersKeepTheirNumbers)
{
    writePresetsFile (presetsText ({ presetObject ("A", {}), presetObject ("", {}), presetObject ("C", {}) }));
    BarHarness h;
    // The unnamed preset gets no item, but it still counts: "C" keeps id 3.
    EXPECT_EQ (itemsOf (h.bar().presetsBox), (Items{ { 1, "A" }, { 3, "C" } }));

    // Index 1 in the box is "C" because the unnamed preset has no item.
    h.deleteItem (1); // "C", program 3
    EXPECT_EQ (h.lastRequest().message, "Are you sure you want to delete preset #3?");
    // The unnamed preset stays in the list; only "C" goes.
    EXPECT_EQ (programNames (h.processor()), juce::StringArray ({ "A", "" }));
}

TEST_F (PresetsBar, NamesAreStoredAsTypedAndReadBackEqual)
{
    // Quotes and backslashes, a UTF-8 string, a name of 10 × 60 = 600 characters, and spaces at
    // both ends. Each must survive the file without being escaped twice or trimmed.
    const juce::String names[] = {
        juce::String ("She said \"go\" \\ 'now'"),
        juce::String (juce::CharPointer_UTF8 ("F\xc3\xa9nix \xe2\x80\x94 \xe9\x9f\xb3 \xf0\x9f\x8e\xb9 \xd0\x96")),
        juce::String::repeatedString ("Long name ", 60),
        juce::String ("  spaced  "),
    };

    {
        // A scope of its own, so the harness and its processor are gone before a new processor
        // reads the file.
        BarHarness h;
        for (const auto& name : names)
            h.save (name);

        const auto items = itemsOf (h.bar().presetsBox);
        ASSERT_EQ (items.size(), std::size (names));
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ (items[i].second, names[i]);
    }

    // As the next start reads the file.
    OstrelAudioProcessor reopened;
    ASSERT_EQ (reopened.programs.size(), std::size (names));
    for (size_t i = 0; i < std::size (names); ++i)
        EXPECT_EQ (reopened.programs[i].name, names[i]) << names[i];
}

TEST_F (PresetsBar, APresetsFileThatCannotBeWrittenIsReportedAndLeftAsItWas)
{
    struct Case
    {
        const char* what;
        /** Makes every write of the presets file fail from now on; returns the file that must stay as it is. */
        std::function<juce::File()> breakWrites;
        std::function<void()> mendWrites;
    };

    // The old size limit and signal handler are kept so mendWrites can restore both.
    rlimit oldLimit{};
    getrlimit (RLIMIT_FSIZE, &oldLimit);
    void (*oldHandler) (int) = nullptr;

    const Case cases[] = {
        { "a full disk",
          [&]
          {
              // Shorter than any presets file, even one holding no preset.
              oldHandler = std::signal (SIGXFSZ, SIG_IGN);
              auto limit = oldLimit;
              // A limit of 16 bytes for files this process writes.
              limit.rlim_cur = 16;
              EXPECT_EQ (setrlimit (RLIMIT_FSIZE, &limit), 0);
              return presetsFile();
          },
          [&]
          {
              // The limit is restored before the handler, so no write can exceed the limit while
              // the signal is still ignored.
              setrlimit (RLIMIT_FSIZE, &oldLimit);
              std::signal (SIGXFSZ, oldHandler);
          } },
        { "a plain file where the folder should be",
          []
          {
              // A plain file takes the folder's place, so the presets file cannot be created
              // inside it; the bytes of that plain file are what must stay.
              auto folder = testing_helpers::documentsFolder();
              folder.deleteRecursively();
              folder.replaceWithText ("not a folder");
              return folder;
          },
          [] {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removes a plain file standing where the folder goes, so writePresets can create the
        // folder for this case.
        testing_helpers::documentsFolder().deleteFile();
        writePresets ({ "A", "B", "C" });

        BarHarness h;
        // Writes break only after the harness is built, so the processor has already read the
        // three presets.
        const auto kept = c.breakWrites();
        const auto before = bytesOf (kept);

        // Both the Save of "Lead" and the Delete of "A" fail to write, and each gives its own
        // message.
        h.save ("Lead");
        h.deleteItem (0);
        c.mendWrites();

        // The list in memory changes all the same; the user is told, once for each.
        EXPECT_EQ (programNames (h.processor()), juce::StringArray ({ "B", "C", "Lead" }));
        EXPECT_EQ (itemsOf (h.bar().presetsBox), (Items{ { 1, "B" }, { 2, "C" }, { 3, "Lead" } }));
        EXPECT_EQ (bytesOf (kept), before);

        int messages = 0;
        for (const auto& request : h.dialogs->requests)
        {
            if (request.kind != FakeDialogs::Request::Kind::message)
                continue;
            ++messages;
            EXPECT_EQ (request.owner, &h.harness.editor());
            EXPECT_TRUE (request.message.contains ("The presets file could not be written")) << request.message;
            EXPECT_TRUE (request.message.contains (presetsFile().getFullPathName())) << request.message;
        }
        // Exactly two messages: one for the Save and one for the Delete.
        EXPECT_EQ (messages, 2);
    }
}

TEST_F (PresetsBar, AnUnreadablePresetsFileMovedAsideIsReportedWithWhereItWent)
{
    // Text that is not JSON, so the file reads as unreadable.
    writePresetsFile ("these are not presets");
    const auto before = bytesOf (presetsFile());
    BarHarness h;

    // The Save writes a new file holding "Lead" alone, after the old one is moved aside.
    h.save ("Lead");
    EXPECT_EQ (fileNames(), juce::StringArray ({ "Lead" }));

    ASSERT_EQ (h.dialogs->numOpen(), 1);
    const auto message = h.lastRequest().message;
    EXPECT_EQ (h.lastRequest().kind, FakeDialogs::Request::Kind::message);
    EXPECT_FALSE (message.contains ("could not be written")) << message;

    // The backup sits beside the presets file, matched by name pattern without searching
    // subfolders.
    const auto backups = testing_helpers::documentsFolder().findChildFiles (juce::File::findFiles,
                                                                            false,
                                                                            "OstrelPresets.unreadable-*.json");
    ASSERT_EQ (backups.size(), 1);
    EXPECT_TRUE (message.contains (backups[0].getFullPathName())) << message;
    // The backup holds exactly the bytes the unreadable file had.
    EXPECT_EQ (bytesOf (backups[0]), before);
}

TEST_F (PresetsBar, DialogsAnsweredAfterTheBarOrTheWindowIsGoneDoNothing)
{
    ASSERT_TRUE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        << "needs the test program's private X server (Xvfb)";

    /** A window of the test's own that opens real alert windows for the bar inside it. */
    struct Window : public juce::Component, public DialogLauncher::Owner
    {
        DialogLauncher& getDialogLauncher() override { return launcher; }
        // A real launcher, so the bar's dialogs open as modal alert windows on the X server.
        AlertWindowLauncher launcher;
    };

    const auto numModal = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); };
    // The front modal component, cast to AlertWindow, or null if it is anything else.
    const auto frontWindow = []
    { return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0)); };

    struct Case
    {
        const char* what;
        bool saveDialog;   // else the Delete dialog
        bool windowCloses; // else the bar alone goes, its dialog still open
    };
    const Case cases[] = {
        { "Save, the bar goes", true, false },
        { "Delete, the bar goes", false, false },
        { "Save, the window closes", true, true },
        { "Delete, the window closes", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writePresets ({ "A", "B" });
        const auto before = bytesOf (presetsFile());
        // A fresh editor for each case, so no dialog or bar carries over from the previous one.
        EditorHarness harness;

        Window window;
        std::unique_ptr<NameLabel> looseBar;
        NameLabel* bar = &harness.editor().presetsBar;
        if (!c.windowCloses)
        {
            // A bar of its own on the same processor, placed in the test's Window, so it can be
            // destroyed while the editor lives on.
            looseBar = std::make_unique<NameLabel> (harness.processor());
            window.addAndMakeVisible (*looseBar);
            bar = looseBar.get();
        }

        // The first item is chosen, so Del has a preset to ask about.
        bar->presetsBox.setSelectedItemIndex (0, juce::dontSendNotification);
        (c.saveDialog ? bar->saveButton : bar->deleteButton).triggerClick();
        // Exactly one modal dialog must be open before it is closed or answered.
        ASSERT_TRUE (runUntil ([&] { return numModal() == 1; }));
        auto* dialog = frontWindow();
        ASSERT_NE (dialog, nullptr);

        if (c.windowCloses)
        {
            harness.closeEditor();
        }
        else
        {
            // The bar is destroyed first; the answer then goes to a dialog whose bar no longer
            // exists.
            looseBar.reset();
            // The user answers a dialog whose bar is gone.
            if (c.saveDialog)
                dialog->getTextEditor ("presetName")->setText ("Lead", true);
            // The answer button is found by its text: OK for the Save dialog, Delete for the
            // other.
            for (auto* child : dialog->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child);
                    button != nullptr && button->getButtonText() == (c.saveDialog ? "OK" : "Delete"))
                    button->triggerClick();
        }

        // runFor gives any late callback time to run. Afterwards neither the programs nor the file
        // bytes may have changed.
        EXPECT_TRUE (runUntil ([&] { return numModal() == 0; }));
        runFor (50);
        EXPECT_EQ (programNames (harness.processor()), juce::StringArray ({ "A", "B" }));
        EXPECT_EQ (bytesOf (presetsFile()), before);
    }
}

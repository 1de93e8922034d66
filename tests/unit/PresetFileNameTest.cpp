/*
 * Tests how preset file names are chosen. Names too long for the file system must be cut to whole
 * UTF-8 characters and then numbered "(2)", "(3)". A folder that cannot be searched must stop the
 * search for a free name and be reported. The second test runs its check in a registered helper
 * process, which drops root rights first, because the administrator would not be stopped by
 * permission bits; the helper prints what firstFreeChildFile and PresetManager report, and the
 * test reads that output.
 */
#include "PresetWriteFixture.h"
#include "../HelperProcess.h"

#include <cstdio>
#include <grp.h>
#include <limits>
#include <unistd.h>

// ------------------------------------------------------------------- names

namespace
{
    // The names of a folder's entries, read by the system, as bytes.
    bool isWholeUtf8 (const juce::String& name)
    {
        // Validates the raw UTF-8 bytes with no length cap, so a name cut in the middle of a
        // character fails.
        return juce::CharPointer_UTF8::isValidString (name.toRawUTF8(), std::numeric_limits<int>::max());
    }

    // In a helper process that cannot pass permission bits (the tests may
    // run as the administrator, whom they do not stop): looks for a free
    // name in a folder, and lists it, then says what it was told.
    int lookInAFolderItMayNotSearch (const juce::StringArray& arguments)
    {
        // Drops supplementary groups, then the group, then the user, in that order: once the user
        // id is no longer root, the group can no longer be changed. Exit code 2 tells this failure
        // apart from a run that reports.
        if (::geteuid() == 0 && (::setgroups (0, nullptr) != 0 || ::setgid (65534) != 0 || ::setuid (65534) != 0))
            return 2;

        const juce::File folder (arguments[0]);
        const auto freeName = PresetFiles::firstFreeChildFile (folder, "Pad", ".xml");

        BrisfoldAudioProcessor processor;
        // A manager whose factory folder is empty, so only the locked folder is scanned.
        kestrune::PresetManager manager (processor.parameters, kestrune::PresetFolders { folder, {} });
        manager.scanPresetFolder();
        const auto& notSearched = manager.getFoldersNotSearched();

        // The test matches these exact labels and brackets in the output.
        std::printf ("free name: [%s]\nproblem: [%s]\nlisted: %d\nnot searched: [%s]\n",
                     freeName.file.getFullPathName().toRawUTF8(), freeName.problem.toRawUTF8(),
                     static_cast<int> (manager.presets.size()),
                     notSearched.size() == 1 ? notSearched.front().getFullPathName().toRawUTF8() : "");
        return 0;
    }

    // Registered under the name that helperprocess::run uses below.
    const helperprocess::Registration lookingInAFolder ("look-in-a-folder-it-may-not-search", lookInAFolderItMayNotSearch);
}

TEST_F (PresetWriteTest, NamesOverTheFileSystemsLimitAreCutToFitAndNumbered)
{
    using Creation = DurableWrite::Creation;
    const auto mine = PresetFiles::presetDocumentBytes (*document ("Mine"));
    // Longest file name, in bytes, that the user folder allows.
    const auto longest = PresetFiles::longestFileName (user);
    const juce::String singer (juce::CharPointer_UTF8 ("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x8e\xa4"));   // one character, 11 bytes

    struct Case
    {
        const char* what;
        juce::String prefix;
        int characterBytes;   // every whole character of the prefix has this many bytes
    };

    // Prefix sizes: 124*2 + 4 = 252 bytes, which is 256 with ".xml"; 90*3 = 270; 70*4 = 280; 30*11
    // = 330. The last case fits exactly with ".xml", so numbering forces a cut.
    const Case cases[] = {
        { "256 bytes of accented letters", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 124) + "abcd", 2 },
        { "CJK", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"), 90), 3 },
        { "emoji", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9"), 70), 4 },
        { "emoji joined of three", juce::String::repeatedString (singer, 30), 11 },
        { "just fits, but not numbered", juce::String::repeatedString ("x", static_cast<int> (longest) - 4), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh, empty folder for each case, so numbering starts again.
        user.deleteRecursively();
        user.createDirectory();

        const auto fitting = PresetFiles::fittingPrefix (user, c.prefix, ".xml");
        EXPECT_TRUE (c.prefix.startsWith (fitting));
        // The cut falls on a character boundary: the prefix's byte count is a whole multiple of
        // the character size.
        EXPECT_EQ (fitting.getNumBytesAsUTF8() % static_cast<size_t> (c.characterBytes), 0u);

        juce::StringArray written;
        for (int save = 0; save < 3; ++save)
        {
            const auto [file, problem] = PresetFiles::firstFreeChildFile (user, c.prefix, ".xml");
            ASSERT_TRUE (problem.isEmpty()) << problem;
            ASSERT_EQ (file.getParentDirectory(), user);
            EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), longest);
            EXPECT_TRUE (isWholeUtf8 (file.getFileName()));
            // createNew must make a new file rather than replace one; a name that is not really
            // free would fail here.
            ASSERT_EQ (DurableWrite::createNew (file, mine), Creation::created);
            written.add (file.getFileName());
        }

        // The first under the name shown beforehand, then numbered.
        EXPECT_EQ (written[0], fitting + ".xml");
        EXPECT_TRUE (written[1].endsWith ("(2).xml")) << written[1];
        EXPECT_TRUE (written[2].endsWith ("(3).xml")) << written[2];
        // Exactly three entries: no leftover temporary files.
        EXPECT_EQ (entriesOf (user).size(), 3);
    }
}

TEST_F (PresetWriteTest, AFolderThatCannotBeSearchedEndsTheSearchForANameAndIsSaidSo)
{
    const auto locked = root.getChildFile ("locked");
    writePreset (locked, "Pad.xml", { "Pad", "", "", "" });
    // root must be searchable so the helper can reach locked. locked gets no execute bit, so it
    // can be listed but not searched.
    ASSERT_EQ (::chmod (root.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0666), 0);

    // The helper's output goes to a file inside root, which stays searchable.
    const auto helper = helperprocess::run ("look-in-a-folder-it-may-not-search", { locked.getFullPathName() },
                                            root.getChildFile ("helper output"));
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);

    // Checks the helper ran to its end before reading what it printed.
    ASSERT_TRUE (helper.exited) << helper.output;
    ASSERT_EQ (helper.exitCode, 0) << helper.output;
    // No free name is offered when the folder cannot be searched.
    EXPECT_TRUE (helper.output.contains ("free name: []")) << helper.output;
    EXPECT_TRUE (helper.output.contains ("problem: [the preset folder " + locked.getFullPathName() + " cannot be searched"))
        << helper.output;
    EXPECT_TRUE (helper.output.contains ("not searched: [" + locked.getFullPathName() + "]")) << helper.output;
}

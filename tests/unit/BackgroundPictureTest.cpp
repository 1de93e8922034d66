/*
 * Tests how the editor window chooses, loads and paints its background picture, and how
 * PictureDecoding handles damaged or costly image data. BackgroundTest builds on EditorTest: it
 * writes solid-colour PNGs into locations.folder, writes the stored choice into
 * locations.choiceFile, opens a window, and pumps the message loop until no background is pending.
 * Results are read three ways: the decoded background's pixel at (1, 1), a comparison with
 * defaultBackground, or a snapshot of the painted window. Outcomes fall into three kinds: the
 * named file, the built-in picture, or no picture with only the fill colour painted.
 */
#include "EditorFixture.h"

#include "../HostilePictures.h"
#include "editor/PictureDecoding.h"

namespace
{
    // Three distinct opaque colours, so one pixel tells which file is shown.
    const juce::Colour pictureColour (0xff336699);
    const juce::Colour plainColour (0xff996633);
    const juce::Colour userColour (0xff119911);

    // Creates the folder first. replaceWithData overwrites any earlier file of the same name.
    void writePicture (const juce::File& file, juce::Colour colour, int width = 16, int height = 9)
    {
        const auto png = hostilepictures::encodedPng (hostilepictures::filledPicture (width, height, colour));
        file.getParentDirectory().createDirectory();
        file.replaceWithData (png.getData(), png.getSize());
    }

}

class BackgroundTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Decoded pictures are cached by path; each test writes its own.
        juce::ImageCache::releaseUnusedImages();
    }

    // Pictures are looked up by bare name inside locations.folder.
    juce::File picture (const char* name) const { return juce::File (locations.folder).getChildFile (name); }
    void writeBoth()
    {
        writePicture (picture ("picture_key.png"), pictureColour);
        writePicture (picture ("plain_key.png"), plainColour);
    }
    // Writes the text exactly, with no newline added. The stored-choice cases depend on the file's
    // exact bytes.
    void choose (const juce::String& text)
    {
        locations.choiceFile.getParentDirectory().createDirectory();
        locations.choiceFile.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    // Opens a window and lets it show its chosen picture, which is read
    // and decoded away from the message thread.
    MainWindow& openAndSettle()
    {
        auto& w = openWindow();
        settle();
        return w;
    }

    // Handles the click's message and waits for the picture it asked for.
    void settle()
    {
        messageloop::runPending();
        // Also stops if the window was reset, so the wait never depends on a destroyed window.
        messageloop::runUntil ([this] { return window == nullptr || ! window->isBackgroundPending(); });
    }

    // Reads the decoded picture, not the painted window. With no picture it returns a default
    // Colour, which matches none of the three opaque test colours.
    juce::Colour shown() const { return window->background.isValid() ? window->background.getPixelAt (1, 1) : juce::Colour(); }
    // True only when the shown image is the built-in picture.
    bool showsDefault() const { return window->background == window->defaultBackground; }
};

TEST_F (BackgroundTest, FirstRunCreatesAnEmptyChoiceAndShowsTheBuiltInPicture)
{
    writeBoth();
    openAndSettle();
    EXPECT_TRUE (locations.choiceFile.existsAsFile());
    // On first run the choice file is created empty. An empty choice means the built-in picture
    // with the switch on.
    EXPECT_EQ (locations.choiceFile.getSize(), 0);
    EXPECT_TRUE (window->pictureButton.getToggleState());
    EXPECT_TRUE (showsDefault());
    EXPECT_TRUE (window->defaultBackground.isValid());
}

TEST_F (BackgroundTest, SwitchChoosesThePictureAndRemembersIt)
{
    writeBoth();
    auto& w = openAndSettle();

    // Off selects plain_key.png and on selects picture_key.png. Each click stores the bare file
    // name.
    w.pictureButton.triggerClick(); // off
    settle();
    EXPECT_EQ (shown(), plainColour);
    EXPECT_EQ (locations.choiceFile.loadFileAsString(), "plain_key.png");

    w.pictureButton.triggerClick(); // on
    settle();
    EXPECT_EQ (shown(), pictureColour);
    EXPECT_EQ (locations.choiceFile.loadFileAsString(), "picture_key.png");

    // The next window opens with the choice; the window paints it stretched.
    window.reset();
    openAndSettle();
    EXPECT_EQ (shown(), pictureColour);
    EXPECT_TRUE (window->pictureButton.getToggleState());
    const auto painted = editortest::snapshot (*window);
    // (100, 230) lies far outside the 16 x 9 picture's own size. It can only carry the picture's
    // colour if the picture is stretched over the window.
    EXPECT_EQ (painted.getPixelAt (100, 230), pictureColour);

    // Without picture files a click shows the built-in picture, and the
    // choice is still stored.
    picture ("plain_key.png").deleteFile();
    // Released so the deleted file is not served from the cache.
    juce::ImageCache::releaseUnusedImages();
    window->pictureButton.triggerClick();
    settle();
    EXPECT_TRUE (showsDefault());
    EXPECT_EQ (locations.choiceFile.loadFileAsString(), "plain_key.png");

    // A choice file deleted while the window is open is not made again.
    locations.choiceFile.deleteFile();
    window->pictureButton.triggerClick();
    settle();
    // Switching on shows picture_key.png again, and the missing choice file stays missing.
    EXPECT_EQ (shown(), pictureColour);
    EXPECT_FALSE (locations.choiceFile.exists());
}

TEST_F (BackgroundTest, StoredChoiceCases)
{
    writeBoth();
    writePicture (picture ("my own.png"), userColour);
    // outside.png sits beside the picture folder, not inside it, so only a path could reach it.
    writePicture (scratch.getChildFile ("outside.png"), userColour);
    picture ("a folder.png").createDirectory();
    // A tiny PNG whose header claims 100000 x 100000 pixels.
    const auto huge = hostilepictures::tinyPngDeclaring (100000, 100000);
    picture ("huge.png").replaceWithData (huge.getData(), huge.getSize());
    picture ("broken.png").replaceWithText ("not a picture");

    enum Shows { builtIn, thePicture, thePlain, theUsers, fillOnly };
    struct Case { juce::String text; Shows shows; bool switchOn; };
    // A readable bare name shows that file. A bare name that cannot be shown (missing, unreadable,
    // oversized, a folder, or with a trailing newline) gives the fill only. Empty text, paths,
    // hidden names and overlong names give the built-in picture. The switch is on only for
    // picture_key.png and for the built-in cases.
    const Case cases[] = {
        { "picture_key.png", thePicture, true },
        { "plain_key.png", thePlain, false },
        { "my own.png", theUsers, false },            // a picture the user added
        { "picture_key.png\n", fillOnly, false },     // names another file
        { "", builtIn, true },
        { "missing.png", fillOnly, false },
        { "broken.png", fillOnly, false },
        { "huge.png", fillOnly, false },
        { "a folder.png", fillOnly, false },
        // Paths are no choice at all.
        { "../outside.png", builtIn, true },
        { scratch.getChildFile ("outside.png").getFullPathName(), builtIn, true },
        { "~/outside.png", builtIn, true },
        { "..", builtIn, true },
        { ".hidden.png", builtIn, true },
        { juce::String::repeatedString ("x", 5000) + ".png", builtIn, true },
    };

    for (const auto& c : cases)
    {
        choose (c.text);
        auto& w = openAndSettle();
        // The switch state is decided by the stored text alone, as the rows show.
        EXPECT_EQ (w.pictureButton.getToggleState(), c.switchOn) << c.text;

        switch (c.shows)
        {
            case builtIn:    EXPECT_TRUE (showsDefault()) << c.text; break;
            case thePicture: EXPECT_EQ (shown(), pictureColour) << c.text; break;
            case thePlain:   EXPECT_EQ (shown(), plainColour) << c.text; break;
            case theUsers:   EXPECT_EQ (shown(), userColour) << c.text; break;
            case fillOnly:
                EXPECT_FALSE (w.background.isValid()) << c.text;
                // With no picture, pixel (440, 10) of the painted window must be the fill colour.
                EXPECT_EQ (editortest::snapshot (w).getPixelAt (440, 10), juce::Colour (0xff111144)) << c.text;
                break;
        }

        // Whatever was stored, the choice file is never rewritten by opening.
        EXPECT_EQ (locations.choiceFile.loadFileAsString(), c.text);
        // Each case opens a fresh window so it reads the newly written choice.
        window.reset();
    }
}

TEST_F (BackgroundTest, ChoiceFileThatIsAFolderIsNeitherReadNorWritten)
{
    writeBoth();
    // A folder in place of the choice file is read as no choice, so the built-in picture is shown.
    locations.choiceFile.createDirectory();
    auto& w = openAndSettle();
    EXPECT_TRUE (showsDefault());
    w.pictureButton.triggerClick();
    settle();
    EXPECT_EQ (shown(), plainColour);
    // The click still switches to the plain picture, but nothing replaces the folder.
    EXPECT_TRUE (locations.choiceFile.isDirectory());
}

namespace
{
    // A picture with enough detail that its compressed data is spread over
    // the file, so that a cut or a damage lands inside it.
    juce::Image noisyPicture (int width, int height)
    {
        // A fixed seed gives the same bytes every run. Random pixels compress poorly, so the data
        // fills the file.
        juce::Image picture (juce::Image::RGB, width, height, false);
        juce::Random random (15);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
        return picture;
    }

    juce::MemoryBlock encoded (juce::ImageFileFormat&& format, const juce::Image& picture)
    {
        juce::MemoryOutputStream out;
        format.writeImageToStream (picture, out);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock cut (const juce::MemoryBlock& data, size_t length)
    {
        // jmin turns a cut longer than the data into the whole data.
        return { data.getData(), juce::jmin (length, data.getSize()) };
    }

    juce::MemoryBlock pngFlippedInTheMiddle()
    {
        auto png = encoded (juce::PNGImageFormat(), noisyPicture (300, 200));
        auto* b = static_cast<juce::uint8*> (png.getData());
        // Inverts the 64 bytes starting at the file's midpoint.
        for (size_t i = png.getSize() / 2; i < png.getSize() / 2 + 64; ++i)
            b[i] ^= 0xff;
        return png;
    }

    // Cut after the first half of the Huffman tables.
    juce::MemoryBlock jpegCutInItsTables()
    {
        const auto jpeg = encoded (juce::JPEGImageFormat(), noisyPicture (64, 64));
        // Cuts 12 bytes past the position findMarker reports for marker 0xc4, leaving that segment
        // incomplete.
        return cut (jpeg, hostilepictures::findMarker (jpeg, 0xc4) + 12);
    }

    // 128 KB of comment segments before the frame header, which declares
    // 60000 x 60000 pixels.
    juce::MemoryBlock jpegWithAHugeFrameFarIn()
    {
        const auto jpeg = encoded (juce::JPEGImageFormat(), noisyPicture (16, 16));
        const auto* b = static_cast<const juce::uint8*> (jpeg.getData());

        juce::MemoryOutputStream out;
        // Keeps the first two bytes, then adds three comment segments. Each has a length field of
        // 0xffff that counts its own two bytes, so 0xffff - 2 filler bytes follow, making 65537
        // bytes per segment. The rest of the original file comes after.
        out.write (b, 2); // SOI
        for (int i = 0; i < 3; ++i)
        {
            const juce::uint8 comment[] = { 0xff, 0xfe, 0xff, 0xff };
            out.write (comment, sizeof (comment));
            out.writeRepeatedByte ('x', 0xffff - 2);
        }
        out.write (b + 2, jpeg.getSize() - 2);

        auto result = out.getMemoryBlock();
        // Checks the frame marker lies past 128 KB before declareSize rewrites its dimensions.
        EXPECT_GT (hostilepictures::findMarker (result, 0xc0), (size_t) 128 * 1024);
        hostilepictures::declareSize (result, 0xc0, 60000, 60000);
        return result;
    }

    struct DamagedPicture { const char* what; juce::MemoryBlock data; };

    std::vector<DamagedPicture> damagedPictures()
    {
        const auto png = encoded (juce::PNGImageFormat(), noisyPicture (300, 200));
        return {
            { "a PNG cut short", cut (png, png.getSize() / 2) },
            { "a PNG cut after its header", cut (png, 60) },
            { "a PNG with flipped bytes", pngFlippedInTheMiddle() },
            { "a JPEG cut inside its tables", jpegCutInItsTables() },
            { "a JPEG declaring 60000 x 60000 behind 128 KB", jpegWithAHugeFrameFarIn() },
            { "a PNG cut inside a text before its pixels",
              cut (hostilepictures::pngBehindCompressedTexts (noisyPicture (30, 20), 2), 8 + 25 + 5000) },
        };
    }
}

TEST_F (BackgroundTest, DamagedPicturesAreNoPictureAndTheWindowStillOpens)
{
    // The framework's own loaders crash the host on each of these.
    for (const auto& damaged : damagedPictures())
    {
        SCOPED_TRACE (damaged.what);
        juce::ImageCache::releaseUnusedImages();
        writeBoth();
        picture ("picture_key.png").replaceWithData (damaged.data.getData(), damaged.data.getSize());

        // The loader itself must reject each file, before any window is involved.
        EXPECT_FALSE (BackgroundPictures::load (picture ("picture_key.png")).isValid());

        // Chosen when the window opens: the fill colour only.
        choose ("picture_key.png");
        // When the damaged file is chosen at opening, there is no picture and only the fill, but
        // the switch stays on.
        auto& w = openAndSettle();
        EXPECT_FALSE (w.background.isValid());
        EXPECT_TRUE (w.pictureButton.getToggleState());
        EXPECT_EQ (editortest::snapshot (w).getPixelAt (440, 10), juce::Colour (0xff111144));

        // Chosen with the switch: the built-in picture.
        w.pictureButton.triggerClick(); // off: the plain picture
        settle();
        EXPECT_EQ (shown(), plainColour);
        w.pictureButton.triggerClick(); // on: the damaged one
        settle();
        // When the same file is chosen through the switch, the built-in picture is shown, and the
        // choice is still stored.
        EXPECT_TRUE (showsDefault());
        EXPECT_EQ (locations.choiceFile.loadFileAsString(), "picture_key.png");
        window.reset();
    }
}

TEST_F (BackgroundTest, JpegPicturesAreShown)
{
    juce::Image colourPicture (juce::Image::RGB, 40, 30, false);
    colourPicture.clear (colourPicture.getBounds(), userColour);
    const auto jpeg = encoded (juce::JPEGImageFormat(), colourPicture);
    writeBoth();
    picture ("photo.jpg").replaceWithData (jpeg.getData(), jpeg.getSize());

    choose ("photo.jpg");
    openAndSettle();
    ASSERT_TRUE (window->background.isValid());
    // The size must match exactly. Channels are compared within 4 because JPEG is lossy.
    EXPECT_EQ (window->background.getBounds(), colourPicture.getBounds());
    const auto pixel = shown();
    for (const auto& [got, wanted] : { std::pair { pixel.getRed(), userColour.getRed() },
                                       std::pair { pixel.getGreen(), userColour.getGreen() },
                                       std::pair { pixel.getBlue(), userColour.getBlue() } })
        EXPECT_NEAR (got, wanted, 4);
}

namespace
{
    juce::int64 pixelsOf (const juce::Image& picture)
    {
        // Widened to int64 before multiplying, so the product cannot overflow int.
        return (juce::int64) picture.getWidth() * picture.getHeight();
    }

    struct CostlyPicture
    {
        const char* what;
        juce::MemoryBlock data;
        bool shown; // read (within the editor's size) rather than refused
    };

    // Each of these took the old decoder seconds to minutes, or hundreds of
    // megabytes, on the host's message thread. Now they are read on a
    // worker, within the bounds of time and memory, or refused up front.
    std::vector<CostlyPicture> costlyPictures()
    {
        using namespace hostilepictures;
        return {
            // More scans than any encoder writes: refused from its markers.
            { "a progressive JPEG whose 1000 empty scans each go over the frame",
              jpegWithRepeatedScans (EditorSize::maxWidth / 2, EditorSize::maxHeight / 2, 1000), false },
            // Within the one large allowance.
            { "a progressive JPEG of 8000 x 8000 whose coefficients need 192 MB",
              jpegWithRepeatedScans (8000, 8000, 0), true },
            { "a progressive JPEG of 11000 x 11000 whose coefficients need 363 MB",
              jpegWithRepeatedScans (11000, 11000, 0), false },
            { "a JPEG of 200 bytes declaring 7000 x 7000", tinyJpegDeclaring (7000, 7000), true },
            { "a PNG of 4000 x 2250, larger than a 4K screen, read at half its size",
              encodedPng (filledPicture (4000, 2250, userColour)), true },
            { "a PNG of 3840 x 2160, a 4K screen's desktop picture",
              encodedPng (filledPicture (3840, 2160, userColour)), true },
            { "a progressive JPEG as libjpeg writes it", progressiveJpeg (smallPicture()), true },
        };
    }
}

TEST_F (BackgroundTest, PicturesMadeToBeSlowOrLargeAreRefusedOrReadWithinTheEditorsSize)
{
    for (const auto& costly : costlyPictures())
    {
        SCOPED_TRACE (costly.what);
        PictureDecoding::Work work;
        // decode fills work with its estimates. The result must be valid exactly when expected.
        // Even a refused picture must stay within mostPixels and mostNanoseconds.
        const auto decoded = PictureDecoding::decode (costly.data, &work);
        EXPECT_EQ (decoded.isValid(), costly.shown);
        EXPECT_LE (pixelsOf (decoded), PictureDecoding::mostPixels);
        EXPECT_LE (work.estimatedNanoseconds, PictureDecoding::mostNanoseconds);

        // The window opens with it, showing it or its fill colour.
        juce::ImageCache::releaseUnusedImages();
        writeBoth();
        picture ("picture_key.png").replaceWithData (costly.data.getData(), costly.data.getSize());
        choose ("picture_key.png");
        auto& w = openAndSettle();
        EXPECT_EQ (w.background.isValid(), costly.shown);
        if (! costly.shown)
        {
            // A refused picture leaves only the fill colour in the painted window.
            EXPECT_EQ (editortest::snapshot (w).getPixelAt (440, 10), juce::Colour (0xff111144));
        }
        window.reset();
    }
}

TEST_F (BackgroundTest, LargeJpegIsReadAtTheLargestEighthThatFits)
{
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream (hostilepictures::filledPicture (4400, 2200, userColour), jpeg);

    const auto decoded = PictureDecoding::decode (jpeg.getMemoryBlock());
    // 4400 x 2200 at 7/8 is 3850 x 1925. The full size does not fit, so the decoder steps down in
    // eighths.
    EXPECT_EQ (decoded.getBounds(), juce::Rectangle<int> (3850, 1925)); // 7/8
    EXPECT_NEAR (decoded.getPixelAt (1000, 1000).getGreen(), userColour.getGreen(), 4);
}

TEST_F (BackgroundTest, TextsInAPngAreNotInflatedAndChunksThatDecideThePixelsAreKept)
{
    using namespace hostilepictures;
    const auto source = filledPicture (16, 9, userColour);
    const auto plain = encodedPng (source);

    // 100 texts of 9 MB each, compressed to 900 KB: the picture is read
    // and libpng never sees them.
    const auto withTexts = pngBehindCompressedTexts (source, 100);
    PictureDecoding::Work work;
    const auto decoded = PictureDecoding::decode (withTexts, &work);
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getPixelAt (3, 3), userColour);
    // Reading no more PNG bytes than the plain file has shows the text chunks were skipped rather
    // than passed on.
    EXPECT_LE (work.pngBytesRead, plain.getSize());

    writeBoth();
    picture ("picture_key.png").replaceWithData (withTexts.getData(), withTexts.getSize());
    choose ("picture_key.png");
    openAndSettle();
    EXPECT_EQ (shown(), userColour);

    // A gamma chunk changes the pixels libpng gives, and still does among
    // the texts.
    const auto withGamma = [&] (const juce::MemoryBlock& png) {
        juce::MemoryBlock gamma (4, true);
        putBigEndian (static_cast<juce::uint8*> (gamma.getData()), 100000); // 1.0
        const auto chunk = pngChunk ("gAMA", gamma);
        juce::MemoryBlock result (png);
        // Inserted right after the signature and header chunk, ahead of any texts.
        result.insert (chunk.getData(), chunk.getSize(), 8 + 25);
        return result;
    };
    const auto gammaOnly = PictureDecoding::decode (withGamma (plain)).getPixelAt (3, 3);
    // The gamma chunk must change the pixel. With texts in between, the pixel must match the
    // gamma-only result, so the chunk is kept while the texts are skipped.
    EXPECT_NE (gammaOnly, userColour);
    EXPECT_EQ (PictureDecoding::decode (withGamma (withTexts)).getPixelAt (3, 3), gammaOnly);
}

TEST_F (EditorTest, TapPadShadowGoesWithThePad)
{
    auto& w = openWindow();
    const auto pad = w.tapButton.getBounds();
    // One point at the pad's bottom edge and one 10 pixels lower on the panel.
    const juce::Point<int> underPad { pad.getCentreX(), pad.getBottom() };
    const juce::Point<int> onPanel { pad.getCentreX(), pad.getBottom() + 10 };
    // Returns brightness, so lower means darker.
    const auto darkness = [] (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y).getBrightness(); };

    ASSERT_TRUE (w.tapButton.isVisible());
    const auto withPad = editortest::snapshot (w);
    // The shadow must make the point under the pad at least 0.03 darker than the panel.
    EXPECT_LT (darkness (withPad, underPad), darkness (withPad, onPanel) - 0.03f);

    // Sync on hides the pad, and nothing of it stays on the panel.
    w.syncButton.triggerClick();
    // Handles the click's posted messages before checking visibility and taking the snapshot.
    messageloop::runPending();
    ASSERT_FALSE (w.tapButton.isVisible());
    const auto synced = editortest::snapshot (w);
    // Once the pad is hidden, the two points must differ by no more than 0.01.
    EXPECT_NEAR (darkness (synced, underPad), darkness (synced, onPanel), 0.01f);
}

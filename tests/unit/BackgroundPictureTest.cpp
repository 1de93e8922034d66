#include "EditorFixture.h"

namespace
{
    const juce::Colour pictureColour (0xff336699);
    const juce::Colour plainColour (0xff996633);
    const juce::Colour userColour (0xff119911);

    void writePicture (const juce::File& file, juce::Colour colour, int width = 16, int height = 9)
    {
        juce::Image picture (juce::Image::ARGB, width, height, false);
        picture.clear (picture.getBounds(), colour);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    juce::uint32 crc32 (const juce::uint8* data, size_t size)
    {
        juce::uint32 crc = 0xffffffff;
        for (size_t i = 0; i < size; ++i)
        {
            crc ^= data[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    void putBigEndian (juce::uint8* p, juce::uint32 v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = (juce::uint8) (v >> (24 - 8 * i));
    }

    // A valid PNG of a few bytes whose header claims a picture of
    // 100000 x 100000 pixels, with a correct checksum so that decoders take it.
    void writeHugeClaimingPicture (const juce::File& file)
    {
        juce::MemoryBlock png;
        {
            juce::MemoryOutputStream out (png, false);
            juce::Image tiny (juce::Image::ARGB, 1, 1, true);
            juce::PNGImageFormat().writeImageToStream (tiny, out);
        }
        auto* bytes = static_cast<juce::uint8*> (png.getData());
        putBigEndian (bytes + 16, 100000);
        putBigEndian (bytes + 20, 100000);
        putBigEndian (bytes + 29, crc32 (bytes + 12, 17));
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

    juce::File picture (const char* name) const { return juce::File (locations.folder).getChildFile (name); }
    void writeBoth()
    {
        writePicture (picture ("picture_key.png"), pictureColour);
        writePicture (picture ("plain_key.png"), plainColour);
    }
    void choose (const juce::String& text)
    {
        locations.choiceFile.getParentDirectory().createDirectory();
        locations.choiceFile.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    juce::Colour shown() const { return window->background.isValid() ? window->background.getPixelAt (1, 1) : juce::Colour(); }
    bool showsDefault() const { return window->background == window->defaultBackground; }
};

TEST_F (BackgroundTest, FirstRunCreatesAnEmptyChoiceAndShowsTheBuiltInPicture)
{
    writeBoth();
    openWindow();
    EXPECT_TRUE (locations.choiceFile.existsAsFile());
    EXPECT_EQ (locations.choiceFile.getSize(), 0);
    EXPECT_TRUE (window->pictureButton.getToggleState());
    EXPECT_TRUE (showsDefault());
    EXPECT_TRUE (window->defaultBackground.isValid());
}

TEST_F (BackgroundTest, SwitchChoosesThePictureAndRemembersIt)
{
    writeBoth();
    auto& w = openWindow();

    w.pictureButton.triggerClick(); // off
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (shown(), plainColour);
    EXPECT_EQ (locations.choiceFile.loadFileAsString(), "plain_key.png");

    w.pictureButton.triggerClick(); // on
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (shown(), pictureColour);
    EXPECT_EQ (locations.choiceFile.loadFileAsString(), "picture_key.png");

    // The next window opens with the choice; the window paints it stretched.
    window.reset();
    openWindow();
    EXPECT_EQ (shown(), pictureColour);
    EXPECT_TRUE (window->pictureButton.getToggleState());
    const auto painted = editortest::snapshot (*window);
    EXPECT_EQ (painted.getPixelAt (100, 230), pictureColour);

    // Without picture files a click shows the built-in picture, and the
    // choice is still stored.
    picture ("plain_key.png").deleteFile();
    juce::ImageCache::releaseUnusedImages();
    window->pictureButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (showsDefault());
    EXPECT_EQ (locations.choiceFile.loadFileAsString(), "plain_key.png");

    // A choice file deleted while the window is open is not made again.
    locations.choiceFile.deleteFile();
    window->pictureButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (shown(), pictureColour);
    EXPECT_FALSE (locations.choiceFile.exists());
}

TEST_F (BackgroundTest, StoredChoiceCases)
{
    writeBoth();
    writePicture (picture ("my own.png"), userColour);
    writePicture (scratch.getChildFile ("outside.png"), userColour);
    picture ("a folder.png").createDirectory();
    writeHugeClaimingPicture (picture ("huge.png"));
    picture ("broken.png").replaceWithText ("not a picture");

    enum Shows { builtIn, thePicture, thePlain, theUsers, fillOnly };
    struct Case { juce::String text; Shows shows; bool switchOn; };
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
        auto& w = openWindow();
        EXPECT_EQ (w.pictureButton.getToggleState(), c.switchOn) << c.text;

        switch (c.shows)
        {
            case builtIn:    EXPECT_TRUE (showsDefault()) << c.text; break;
            case thePicture: EXPECT_EQ (shown(), pictureColour) << c.text; break;
            case thePlain:   EXPECT_EQ (shown(), plainColour) << c.text; break;
            case theUsers:   EXPECT_EQ (shown(), userColour) << c.text; break;
            case fillOnly:
                EXPECT_FALSE (w.background.isValid()) << c.text;
                EXPECT_EQ (editortest::snapshot (w).getPixelAt (440, 10), juce::Colour (0xff111144)) << c.text;
                break;
        }

        // Whatever was stored, the choice file is never rewritten by opening.
        EXPECT_EQ (locations.choiceFile.loadFileAsString(), c.text);
        window.reset();
    }
}

TEST_F (BackgroundTest, ChoiceFileThatIsAFolderIsNeitherReadNorWritten)
{
    writeBoth();
    locations.choiceFile.createDirectory();
    auto& w = openWindow();
    EXPECT_TRUE (showsDefault());
    w.pictureButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (shown(), plainColour);
    EXPECT_TRUE (locations.choiceFile.isDirectory());
}

namespace
{
    // A picture with enough detail that its compressed data is spread over
    // the file, so that a cut or a damage lands inside it.
    juce::Image noisyPicture (int width, int height)
    {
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
        return { data.getData(), juce::jmin (length, data.getSize()) };
    }

    // The offset of a JPEG marker's 0xff, searched from the start.
    size_t findMarker (const juce::MemoryBlock& jpeg, juce::uint8 marker)
    {
        const auto* b = static_cast<const juce::uint8*> (jpeg.getData());
        for (size_t i = 2; i + 1 < jpeg.getSize(); ++i)
            if (b[i] == 0xff && b[i + 1] == marker)
                return i;
        return 0;
    }

    juce::MemoryBlock pngFlippedInTheMiddle()
    {
        auto png = encoded (juce::PNGImageFormat(), noisyPicture (300, 200));
        auto* b = static_cast<juce::uint8*> (png.getData());
        for (size_t i = png.getSize() / 2; i < png.getSize() / 2 + 64; ++i)
            b[i] ^= 0xff;
        return png;
    }

    // Cut after the first half of the Huffman tables.
    juce::MemoryBlock jpegCutInItsTables()
    {
        const auto jpeg = encoded (juce::JPEGImageFormat(), noisyPicture (64, 64));
        return cut (jpeg, findMarker (jpeg, 0xc4) + 12);
    }

    // 128 KB of comment segments before the frame header, which declares
    // 60000 x 60000 pixels.
    juce::MemoryBlock jpegWithAHugeFrameFarIn()
    {
        const auto jpeg = encoded (juce::JPEGImageFormat(), noisyPicture (16, 16));
        const auto* b = static_cast<const juce::uint8*> (jpeg.getData());

        juce::MemoryOutputStream out;
        out.write (b, 2); // SOI
        for (int i = 0; i < 3; ++i)
        {
            const juce::uint8 comment[] = { 0xff, 0xfe, 0xff, 0xff };
            out.write (comment, sizeof (comment));
            out.writeRepeatedByte ('x', 0xffff - 2);
        }
        out.write (b + 2, jpeg.getSize() - 2);

        auto result = out.getMemoryBlock();
        auto* r = static_cast<juce::uint8*> (result.getData());
        const auto frame = findMarker (result, 0xc0);
        EXPECT_GT (frame, (size_t) 128 * 1024);
        for (const auto offset : { 5, 7 }) // height, then width
        {
            r[frame + (size_t) offset] = (juce::uint8) (60000 >> 8);
            r[frame + (size_t) offset + 1] = (juce::uint8) (60000 & 0xff);
        }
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

        EXPECT_FALSE (BackgroundPictures::load (picture ("picture_key.png")).isValid());

        // Chosen when the window opens: the fill colour only.
        choose ("picture_key.png");
        auto& w = openWindow();
        EXPECT_FALSE (w.background.isValid());
        EXPECT_TRUE (w.pictureButton.getToggleState());
        EXPECT_EQ (editortest::snapshot (w).getPixelAt (440, 10), juce::Colour (0xff111144));

        // Chosen with the switch: the built-in picture.
        w.pictureButton.triggerClick(); // off: the plain picture
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (shown(), plainColour);
        w.pictureButton.triggerClick(); // on: the damaged one
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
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
    openWindow();
    ASSERT_TRUE (window->background.isValid());
    EXPECT_EQ (window->background.getBounds(), colourPicture.getBounds());
    const auto pixel = shown();
    for (const auto& [got, wanted] : { std::pair { pixel.getRed(), userColour.getRed() },
                                       std::pair { pixel.getGreen(), userColour.getGreen() },
                                       std::pair { pixel.getBlue(), userColour.getBlue() } })
        EXPECT_NEAR (got, wanted, 4);
}

TEST_F (EditorTest, TapPadShadowGoesWithThePad)
{
    auto& w = openWindow();
    const auto pad = w.tapButton.getBounds();
    const juce::Point<int> underPad { pad.getCentreX(), pad.getBottom() };
    const juce::Point<int> onPanel { pad.getCentreX(), pad.getBottom() + 10 };
    const auto darkness = [] (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y).getBrightness(); };

    ASSERT_TRUE (w.tapButton.isVisible());
    const auto withPad = editortest::snapshot (w);
    EXPECT_LT (darkness (withPad, underPad), darkness (withPad, onPanel) - 0.03f);

    // Sync on hides the pad, and nothing of it stays on the panel.
    w.syncButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_FALSE (w.tapButton.isVisible());
    const auto synced = editortest::snapshot (w);
    EXPECT_NEAR (darkness (synced, underPad), darkness (synced, onPanel), 0.01f);
}

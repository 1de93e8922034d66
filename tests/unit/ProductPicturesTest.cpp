// The committed pictures and web icon are exactly what their drawing code
// makes, at the sizes the editor cuts and scales them by, and the names the
// editor reads them under are in the plug-in's binary data with the font.

#include "tools/pictures/ProductPictures.h"
#include "VelmoraBinaryData.h"

#include <gtest/gtest.h>

namespace
{
using velmora::pictures::GeneratedFile;

const juce::File sourceRoot { juce::String (VELMORA_SOURCE_DIR) };

struct ExpectedPicture
{
    const char* file;
    int width, height;
    bool transparentCorners; // drawn over other things, so shaped by its alpha
};

// What the editor relies on: the background is twice its 880 x 486 design,
// each filmstrip holds two equal frames stacked, the logo is a wide mark.
const ExpectedPicture expectedPictures[] = {
    { "resources/embedded/background.png", 1760, 972, false },
    { "resources/backgrounds/picture_key.png", 1760, 972, false },
    { "resources/backgrounds/plain_key.png", 1760, 972, false },
    { "resources/embedded/switch.png", 116, 232, true },
    { "resources/embedded/tap.png", 116, 232, true },
    { "resources/embedded/up.png", 348, 696, true },
    { "resources/embedded/rev.png", 232, 232, true },
    { "resources/embedded/pre.png", 116, 180, true },
    { "resources/embedded/logo.png", 3084, 636, true },
};

const GeneratedFile& generatedFile (const juce::String& relativePath)
{
    for (const auto& file : velmora::pictures::generatedFiles())
        if (file.relativePath == relativePath)
            return file;

    throw std::runtime_error ("no generator for " + relativePath.toStdString());
}

juce::Image loadCommitted (const juce::String& relativePath)
{
    juce::FileInputStream in (sourceRoot.getChildFile (relativePath));
    juce::PNGImageFormat png;
    return in.openedOk() && png.canUnderstand (in) && in.setPosition (0) ? png.decodeImage (in) : juce::Image();
}

// Counts pixels whose premultiplied channels differ by more than a rounding
// step between two pictures of the same size.
juce::int64 countDifferingPixels (const juce::Image& a, const juce::Image& b)
{
    const auto argbA = a.convertedToFormat (juce::Image::ARGB);
    const auto argbB = b.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData dataA (argbA, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dataB (argbB, juce::Image::BitmapData::readOnly);
    juce::int64 differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = reinterpret_cast<const juce::PixelARGB*> (dataA.getPixelPointer (x, y));
            const auto pb = reinterpret_cast<const juce::PixelARGB*> (dataB.getPixelPointer (x, y));
            const auto close = [] (int u, int v) { return std::abs (u - v) <= 2; };

            if (! (close (pa->getAlpha(), pb->getAlpha()) && close (pa->getRed(), pb->getRed())
                   && close (pa->getGreen(), pb->getGreen()) && close (pa->getBlue(), pb->getBlue())))
                ++differing;
        }
    }

    return differing;
}

bool framesDiffer (const juce::Image& strip)
{
    const auto frameHeight = strip.getHeight() / 2;
    const auto off = strip.getClippedImage ({ 0, 0, strip.getWidth(), frameHeight });
    const auto on = strip.getClippedImage ({ 0, frameHeight, strip.getWidth(), frameHeight });
    return countDifferingPixels (off, on) > (juce::int64) off.getWidth() * off.getHeight() / 50;
}

class CommittedPicture : public testing::TestWithParam<ExpectedPicture> {};

TEST_P (CommittedPicture, IsWhatTheGeneratorDrawsAtItsSize)
{
    const auto& expected = GetParam();
    const auto committed = loadCommitted (expected.file);
    ASSERT_TRUE (committed.isValid()) << expected.file << " is missing or not a PNG";
    EXPECT_EQ (committed.getWidth(), expected.width);
    EXPECT_EQ (committed.getHeight(), expected.height);

    const auto drawn = generatedFile (expected.file).draw();
    ASSERT_EQ (drawn.getBounds(), committed.getBounds()) << "drawing and committed file differ in size";

    // The same code draws the same pixels; allow stray anti-aliasing
    // differences from other compilers, nothing a person could see.
    const auto allowed = (juce::int64) drawn.getWidth() * drawn.getHeight() / 10000 + 8;
    EXPECT_LE (countDifferingPixels (drawn, committed), allowed)
        << expected.file << " is out of date: run velmora_pictures and commit the files";

    if (expected.transparentCorners)
    {
        EXPECT_TRUE (committed.hasAlphaChannel());
        EXPECT_EQ (committed.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (committed.getPixelAt (committed.getWidth() - 1, committed.getHeight() - 1).getAlpha(), 0);
    }
    else
    {
        EXPECT_EQ (committed.getPixelAt (0, 0).getAlpha(), 255);
    }
}

INSTANTIATE_TEST_SUITE_P (Pictures, CommittedPicture, testing::ValuesIn (expectedPictures),
                          [] (const auto& testInfo) {
                              return juce::File (testInfo.param.file).getFileNameWithoutExtension().replaceCharacter ('-', '_').toStdString();
                          });

TEST (ProductPictures, EverySwitchShowsTwoDifferentFrames)
{
    for (const auto* name : { "switch", "tap", "up", "rev", "pre" })
    {
        const auto strip = loadCommitted (juce::String ("resources/embedded/") + name + ".png");
        ASSERT_TRUE (strip.isValid()) << name;
        EXPECT_TRUE (framesDiffer (strip)) << name << ": its on frame looks like its off frame";
    }
}

TEST (ProductPictures, BackgroundVariantsDifferButDefaultMatchesPictureFile)
{
    const auto embedded = loadCommitted ("resources/embedded/background.png");
    const auto picture = loadCommitted ("resources/backgrounds/picture_key.png");
    const auto plain = loadCommitted ("resources/backgrounds/plain_key.png");
    ASSERT_TRUE (embedded.isValid() && picture.isValid() && plain.isValid());

    // The editor opens on the stored picture with the switch on, so switching
    // off and on again must bring back the same picture.
    EXPECT_EQ (countDifferingPixels (embedded, picture), 0);
    EXPECT_GT (countDifferingPixels (picture, plain), (juce::int64) plain.getWidth() * plain.getHeight() / 10);
}

TEST (ProductPictures, GlobeIconIsTheCommittedPathFillingItsBox)
{
    const auto& globe = generatedFile ("resources/embedded/globe.path");
    juce::MemoryBlock committed;
    ASSERT_TRUE (sourceRoot.getChildFile (globe.relativePath).loadFileAsData (committed));
    EXPECT_EQ (committed, globe.make()) << "globe.path is out of date: run velmora_pictures and commit it";

    juce::Path loaded;
    loaded.loadPathFromData (committed.getData(), committed.getSize());
    EXPECT_TRUE (loaded.isUsingNonZeroWinding());
    EXPECT_EQ (loaded.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 512.0f, 512.0f));

    // A filled rim and grid lines with open cells between them.
    EXPECT_TRUE (loaded.contains (4.0f, 256.0f));      // rim
    EXPECT_TRUE (loaded.contains (256.0f, 256.0f));    // where the equator meets the central meridian
    EXPECT_FALSE (loaded.contains (300.0f, 200.0f));   // a cell
    EXPECT_FALSE (loaded.contains (2.0f, 2.0f));       // outside the circle
}

TEST (ProductPictures, EmbeddedResourcesCarryTheCommittedFilesUnderTheirNames)
{
    for (const auto& file : velmora::pictures::generatedFiles())
    {
        if (! file.relativePath.startsWith ("resources/embedded/"))
            continue;

        const auto resourceName = juce::File (file.relativePath).getFileName().replaceCharacter ('.', '_');
        int size = 0;
        const auto* data = VelmoraBinaryData::getNamedResource (resourceName.toRawUTF8(), size);
        ASSERT_NE (data, nullptr) << resourceName;

        juce::MemoryBlock committed;
        ASSERT_TRUE (sourceRoot.getChildFile (file.relativePath).loadFileAsData (committed));
        EXPECT_EQ (juce::MemoryBlock (data, (size_t) size), committed) << resourceName;
    }
}

TEST (ProductPictures, EmbeddedFontIsATypefaceThatDrawsLabels)
{
    ASSERT_GT (VelmoraBinaryData::velmora_font_ttfSize, 0);
    auto typeface = juce::Typeface::createSystemTypefaceFor (VelmoraBinaryData::velmora_font_ttf,
                                                             (size_t) VelmoraBinaryData::velmora_font_ttfSize);
    ASSERT_NE (typeface, nullptr);

    const juce::Font font (typeface);
    EXPECT_GT (font.withHeight (20.0f).getStringWidthFloat ("8va mix"), 30.0f);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font.withHeight (20.0f), "Kestrune", 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    EXPECT_FALSE (outline.isEmpty());
}
}

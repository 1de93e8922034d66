#pragma once

// Small picture files made to cost a decoder time or memory, for the tests
// and the benchmark. Each is a valid file, or as valid as a decoder takes it.

#include <JuceHeader.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace hostilepictures
{
    inline juce::MemoryBlock encodedPng (const juce::Image& picture)
    {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (picture, out);
        return out.getMemoryBlock();
    }

    inline juce::Image filledPicture (int width, int height, juce::Colour colour)
    {
        juce::Image picture (juce::Image::ARGB, width, height, false);
        picture.clear (picture.getBounds(), colour);
        return picture;
    }

    // The offset of a JPEG marker's 0xff, searched from the start; 0 when
    // there is none.
    inline size_t findMarker (const juce::MemoryBlock& jpeg, juce::uint8 marker, size_t from = 2)
    {
        const auto* b = static_cast<const juce::uint8*> (jpeg.getData());
        for (size_t i = from; i + 1 < jpeg.getSize(); ++i)
            if (b[i] == 0xff && b[i + 1] == marker)
                return i;
        return 0;
    }

    // Rewrites the size in the frame header (baseline 0xc0 or progressive
    // 0xc2); the coded data stays that of the small picture.
    inline void declareSize (juce::MemoryBlock& jpeg, juce::uint8 frameMarker, int width, int height)
    {
        auto* b = static_cast<juce::uint8*> (jpeg.getData());
        const auto frame = findMarker (jpeg, frameMarker);
        b[frame + 5] = (juce::uint8) (height >> 8);
        b[frame + 6] = (juce::uint8) (height & 0xff);
        b[frame + 7] = (juce::uint8) (width >> 8);
        b[frame + 8] = (juce::uint8) (width & 0xff);
    }

    // The picture as libjpeg writes it with its own progressive script (ten
    // scans).
    inline juce::MemoryBlock progressiveJpeg (const juce::Image& picture)
    {
        jpeg_compress_struct info {};
        jpeg_error_mgr errors {};
        info.err = jpeg_std_error (&errors);
        jpeg_create_compress (&info);

        unsigned char* encoded = nullptr;
        unsigned long encodedSize = 0;
        jpeg_mem_dest (&info, &encoded, &encodedSize);

        info.image_width = (JDIMENSION) picture.getWidth();
        info.image_height = (JDIMENSION) picture.getHeight();
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults (&info);
        jpeg_simple_progression (&info);
        jpeg_start_compress (&info, TRUE);

        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        std::vector<unsigned char> row ((size_t) pixels.width * 3);
        while (info.next_scanline < info.image_height)
        {
            for (int x = 0; x < pixels.width; ++x)
            {
                const auto colour = pixels.getPixelColour (x, (int) info.next_scanline);
                row[(size_t) x * 3] = colour.getRed();
                row[(size_t) x * 3 + 1] = colour.getGreen();
                row[(size_t) x * 3 + 2] = colour.getBlue();
            }
            JSAMPROW rows[] = { row.data() };
            jpeg_write_scanlines (&info, rows, 1);
        }

        jpeg_finish_compress (&info);
        jpeg_destroy_compress (&info);

        juce::MemoryBlock result (encoded, encodedSize);
        std::free (encoded);
        return result;
    }

    // A 64 x 64 picture with some detail in each colour.
    inline juce::Image smallPicture()
    {
        juce::Image picture (juce::Image::RGB, 64, 64, false);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 4), (juce::uint8) (y * 4), (juce::uint8) (x * y)));
        return picture;
    }

    // The JPEG with its bytes from `from` up to its end marker coming
    // `repeats` more times.
    inline juce::MemoryBlock repeatedFrom (const juce::MemoryBlock& jpeg, size_t from, int repeats)
    {
        const auto* b = static_cast<const juce::uint8*> (jpeg.getData());
        const auto endOfImage = jpeg.getSize() - 2;

        juce::MemoryOutputStream out;
        out.write (b, endOfImage);
        for (int i = 0; i < repeats; ++i)
            out.write (b + from, endOfImage - from);
        out.write (b + endOfImage, 2);
        return out.getMemoryBlock();
    }

    // A progressive JPEG declaring width x height whose last scan (a
    // refinement of the brightness) comes again `repeats` times: beyond the
    // small picture's data every scan is empty, and each is still a pass
    // over every brightness block of the frame. 27 bytes a scan.
    inline juce::MemoryBlock jpegWithRepeatedScans (int width, int height, int repeats)
    {
        auto jpeg = progressiveJpeg (smallPicture());
        declareSize (jpeg, 0xc2, width, height);

        size_t lastScan = 0;
        for (size_t at = findMarker (jpeg, 0xda); at != 0; at = findMarker (jpeg, 0xda, at + 2))
            lastScan = at;

        return repeatedFrom (jpeg, lastScan, repeats);
    }

    // A progressive JPEG whose scans, all full of data, all come again.
    inline juce::MemoryBlock jpegWithAllScansTwice (const juce::Image& picture)
    {
        const auto jpeg = progressiveJpeg (picture);
        return repeatedFrom (jpeg, findMarker (jpeg, 0xda), 1);
    }

    // An 8 x 8 baseline JPEG of a couple of hundred bytes whose frame header
    // declares width x height.
    inline juce::MemoryBlock tinyJpegDeclaring (int width, int height)
    {
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat().writeImageToStream (filledPicture (8, 8, juce::Colours::grey), out);
        auto jpeg = out.getMemoryBlock();
        declareSize (jpeg, 0xc0, width, height);
        return jpeg;
    }

    inline juce::uint32 crc32 (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);
        juce::uint32 crc = 0xffffffff;
        for (size_t i = 0; i < size; ++i)
        {
            crc ^= bytes[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    inline void putBigEndian (juce::uint8* p, juce::uint32 v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = (juce::uint8) (v >> (24 - 8 * i));
    }

    inline void putBigEndian (juce::MemoryOutputStream& out, juce::uint32 v)
    {
        juce::uint8 bytes[4];
        putBigEndian (bytes, v);
        out.write (bytes, 4);
    }

    // A valid PNG of a few bytes whose header claims width x height pixels,
    // with a correct checksum so that decoders take it.
    inline juce::MemoryBlock tinyPngDeclaring (juce::uint32 width, juce::uint32 height)
    {
        auto png = encodedPng (juce::Image (juce::Image::ARGB, 1, 1, true));
        auto* bytes = static_cast<juce::uint8*> (png.getData());
        putBigEndian (bytes + 16, width);
        putBigEndian (bytes + 20, height);
        putBigEndian (bytes + 29, crc32 (bytes + 12, 17));
        return png;
    }

    inline juce::MemoryBlock pngChunk (const char* type, const juce::MemoryBlock& data)
    {
        juce::MemoryOutputStream typeAndData;
        typeAndData.write (type, 4);
        typeAndData.write (data.getData(), data.getSize());

        juce::MemoryOutputStream chunk;
        putBigEndian (chunk, (juce::uint32) data.getSize());
        chunk.write (typeAndData.getData(), typeAndData.getDataSize());
        putBigEndian (chunk, crc32 (typeAndData.getData(), typeAndData.getDataSize()));
        return chunk.getMemoryBlock();
    }

    // A zTXt chunk whose text inflates to 9 MB of zeros (about 9 KB in the
    // file): libpng inflates each such text up to its limit of 8 MB before
    // it gives up on it.
    inline juce::MemoryBlock compressedTextChunk()
    {
        juce::MemoryOutputStream data;
        data.write ("Comment", 8); // the keyword and its terminating zero
        data.writeByte (0);        // deflate
        {
            juce::GZIPCompressorOutputStream zlib (data, 9);
            const juce::MemoryBlock zeros (1024 * 1024, true);
            for (int i = 0; i < 9; ++i)
                zlib.write (zeros.getData(), zeros.getSize());
        }
        return pngChunk ("zTXt", data.getMemoryBlock());
    }

    // The picture as a PNG with `count` compressed texts between its header
    // chunk and its pixels.
    inline juce::MemoryBlock pngBehindCompressedTexts (const juce::Image& picture, int count)
    {
        const auto png = encodedPng (picture);
        const auto* b = static_cast<const juce::uint8*> (png.getData());
        constexpr size_t afterHeader = 8 + 12 + 13; // signature, then IHDR

        const auto text = compressedTextChunk();
        juce::MemoryOutputStream out;
        out.write (b, afterHeader);
        for (int i = 0; i < count; ++i)
            out.write (text.getData(), text.getSize());
        out.write (b + afterHeader, png.getSize() - afterHeader);
        return out.getMemoryBlock();
    }
}

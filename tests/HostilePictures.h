#pragma once

// Small picture files made to cost a decoder time or memory, for the tests
// and the benchmark. Each is a valid file, or as valid as a decoder takes it.

#include <JuceHeader.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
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

    struct JpegCoding
    {
        bool progressive = true;  // libjpeg's own script of ten scans
        bool arithmetic = false;  // rather than Huffman
        bool fullColour = false;  // 4:4:4 rather than 4:2:0
        int quality = 75;
        const jpeg_scan_info* script = nullptr; // scans of one's own when progressive
        int scans = 0;
        int lumaH = 0, lumaV = 0; // the brightness's sampling against the colours', when not 0
    };

    // libjpeg writing a picture into memory, its settings at their
    // defaults for the colours given; finish() gives the file.
    class JpegWriter
    {
    public:
        JpegWriter (int width, int height, int components, J_COLOR_SPACE space)
        {
            info.err = jpeg_std_error (&errors);
            jpeg_create_compress (&info);
            jpeg_mem_dest (&info, &encoded, &encodedSize);

            info.image_width = (JDIMENSION) width;
            info.image_height = (JDIMENSION) height;
            info.input_components = components;
            info.in_color_space = space;
            jpeg_set_defaults (&info);
        }

        ~JpegWriter()
        {
            jpeg_destroy_compress (&info);
            std::free (encoded);
        }

        juce::MemoryBlock finish()
        {
            jpeg_finish_compress (&info);
            return { encoded, encodedSize };
        }

        jpeg_compress_struct info {};

    private:
        jpeg_error_mgr errors {};
        unsigned char* encoded = nullptr;
        unsigned long encodedSize = 0;

        JUCE_DECLARE_NON_COPYABLE (JpegWriter)
    };

    // A JPEG as libjpeg writes it from rows of `components` samples that
    // fillRow (y, row) gives.
    template <typename FillRow>
    juce::MemoryBlock compressedJpeg (int width, int height, int components, J_COLOR_SPACE space, JpegCoding coding,
                                      FillRow&& fillRow)
    {
        JpegWriter writer (width, height, components, space);
        auto& info = writer.info;
        jpeg_set_quality (&info, coding.quality, TRUE);
        info.arith_code = coding.arithmetic ? TRUE : FALSE;
        if (coding.fullColour)
            info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
        if (coding.lumaH != 0)
        {
            info.comp_info[0].h_samp_factor = coding.lumaH;
            info.comp_info[0].v_samp_factor = coding.lumaV;
        }
        if (coding.progressive && coding.script != nullptr)
        {
            info.scan_info = coding.script;
            info.num_scans = coding.scans;
        }
        else if (coding.progressive)
        {
            jpeg_simple_progression (&info);
        }
        jpeg_start_compress (&info, TRUE);

        std::vector<unsigned char> row ((size_t) width * (size_t) components);
        while (info.next_scanline < info.image_height)
        {
            fillRow ((int) info.next_scanline, row.data());
            JSAMPROW rows[] = { row.data() };
            jpeg_write_scanlines (&info, rows, 1);
        }

        return writer.finish();
    }

    // The picture as libjpeg writes it.
    inline juce::MemoryBlock encodedJpeg (const juce::Image& picture, JpegCoding coding)
    {
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        return compressedJpeg (pixels.width, pixels.height, 3, JCS_RGB, coding, [&] (int y, unsigned char* row) {
            for (int x = 0; x < pixels.width; ++x)
            {
                const auto colour = pixels.getPixelColour (x, y);
                row[(size_t) x * 3] = colour.getRed();
                row[(size_t) x * 3 + 1] = colour.getGreen();
                row[(size_t) x * 3 + 2] = colour.getBlue();
            }
        });
    }

    inline juce::MemoryBlock progressiveJpeg (const juce::Image& picture)
    {
        return encodedJpeg (picture, {});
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
    inline juce::MemoryBlock jpegWithRepeatedScans (int width, int height, int repeats, const juce::Image& picture = smallPicture())
    {
        auto jpeg = progressiveJpeg (picture);
        declareSize (jpeg, 0xc2, width, height);

        size_t lastScan = 0;
        for (size_t at = findMarker (jpeg, 0xda); at != 0; at = findMarker (jpeg, 0xda, at + 2))
            lastScan = at;

        return repeatedFrom (jpeg, lastScan, repeats);
    }

    // An 8 x 8 progressive JPEG whose last scan comes again `repeats` times
    // with its tables before it: each time the tables are read and then
    // made ready for the scan.
    inline juce::MemoryBlock jpegWithRepeatedTablesAndScans (int repeats)
    {
        const auto jpeg = progressiveJpeg (filledPicture (8, 8, juce::Colours::grey));

        size_t lastTables = 0;
        for (size_t at = findMarker (jpeg, 0xc4); at != 0; at = findMarker (jpeg, 0xc4, at + 2))
            lastTables = at;

        return repeatedFrom (jpeg, lastTables, repeats);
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

    // The same with its blocks arithmetic-coded (frame marker 0xc9).
    inline juce::MemoryBlock tinyArithmeticJpegDeclaring (int width, int height)
    {
        auto jpeg = encodedJpeg (filledPicture (8, 8, juce::Colours::grey), { false, true });
        declareSize (jpeg, 0xc9, width, height);
        return jpeg;
    }

    // A CMYK JPEG as Adobe's programs write it: the inks inverted (255 for
    // none) and an Adobe marker saying so. Each pixel is `colour`.
    inline juce::MemoryBlock adobeCmykJpeg (int width, int height, juce::Colour colour)
    {
        // libjpeg marks a CMYK file as Adobe's and stores the inks as given:
        // no black ink, and each colour's ink what the colour lacks, inverted.
        return compressedJpeg (width, height, 4, JCS_CMYK, { false, false, false, 95 }, [&] (int, unsigned char* row) {
            for (int x = 0; x < width; ++x)
            {
                row[(size_t) x * 4] = colour.getRed();
                row[(size_t) x * 4 + 1] = colour.getGreen();
                row[(size_t) x * 4 + 2] = colour.getBlue();
                row[(size_t) x * 4 + 3] = 255;
            }
        });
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

    // A PNG's rows as they are compressed: for each row of each interlacing
    // pass a filter byte (none, or `filter`) and the pass's pixels of that row, every
    // byte `value`, or when `noiseLevels` is given, noise of that many
    // levels from `value` up.
    inline juce::MemoryBlock pngRows (juce::uint32 width, juce::uint32 height, int bytesPerPixel, bool interlaced,
                                      juce::uint8 value, int noiseLevels = 0, juce::uint8 filter = 0)
    {
        juce::Random random (11);
        // Adam7: the first column and row of each pass, and their steps.
        static const int x0[] = { 0, 4, 0, 2, 0, 1, 0 }, dx[] = { 8, 8, 4, 4, 2, 2, 1 };
        static const int y0[] = { 0, 0, 4, 0, 2, 0, 1 }, dy[] = { 8, 8, 8, 4, 4, 2, 2 };

        juce::MemoryOutputStream rows;
        for (int pass = interlaced ? 0 : 6; pass < 7; ++pass)
        {
            const auto columns = interlaced ? (width + (juce::uint32) (dx[pass] - x0[pass] - 1)) / (juce::uint32) dx[pass] : width;
            const auto passRows = interlaced ? (height + (juce::uint32) (dy[pass] - y0[pass] - 1)) / (juce::uint32) dy[pass] : height;
            if (columns == 0)
                continue;

            std::vector<juce::uint8> row (1 + (size_t) columns * (size_t) bytesPerPixel, value);
            row[0] = filter;
            for (juce::uint32 y = 0; y < passRows; ++y)
            {
                if (noiseLevels > 0)
                    for (size_t i = 1; i < row.size(); ++i)
                        row[i] = (juce::uint8) (value + random.nextInt (noiseLevels));
                rows.write (row.data(), row.size());
            }
        }
        return rows.getMemoryBlock();
    }

    // `data` compressed as zlib does, followed in the same stream by
    // `extraBytes` zeros that no row needs.
    inline juce::MemoryBlock zlibStream (const juce::MemoryBlock& data, size_t extraBytes = 0)
    {
        juce::MemoryOutputStream out;
        {
            juce::GZIPCompressorOutputStream zlib (out, 6);
            zlib.write (data.getData(), data.getSize());
            const juce::MemoryBlock zeros (1024 * 1024, true);
            for (size_t left = extraBytes; left > 0;)
            {
                const auto n = std::min (left, zeros.getSize());
                zlib.write (zeros.getData(), n);
                left -= n;
            }
        }
        return out.getMemoryBlock();
    }

    // Writes deflate's bits, least significant first.
    struct DeflateBits
    {
        juce::MemoryOutputStream out;
        juce::uint32 pending = 0;
        int count = 0;

        void put (juce::uint32 value, int bits)
        {
            pending |= value << count;
            count += bits;
            for (; count >= 8; count -= 8, pending >>= 8)
                out.writeByte ((char) (pending & 0xff));
        }

        void toByte()
        {
            if (count > 0)
                put (0, 8 - count);
        }
    };

    // A compressed block with no data whose header builds its own codes:
    // 11 bytes that cost an inflater a microsecond or more.
    inline void putEmptyBlock (DeflateBits& bits)
    {
        bits.put (0, 1);             // not the last block
        bits.put (2, 2);             // codes of its own
        bits.put (0, 5);             // 257 literal and length codes
        bits.put (0, 5);             // one distance code
        bits.put (14, 4);            // 18 code length codes are given
        static const int order[] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1 };
        for (const auto symbol : order)
            bits.put (symbol == 1 || symbol == 18 ? 1 : 0, 3);
        // Code lengths: 1 is coded 0, 18 (zeros) is coded 1.
        bits.put (1, 1); bits.put (138 - 11, 7);
        bits.put (1, 1); bits.put (118 - 11, 7);
        bits.put (0, 1);             // the end of block code has length 1
        bits.put (0, 1);             // and so has the one distance code
        bits.put (0, 1);             // the end of the block
    }

    // A zlib stream of `data` stored as it is, with `emptyBlocksBefore` and
    // `emptyBlocksAfter` empty blocks around it.
    inline juce::MemoryBlock zlibWithEmptyBlocks (const juce::MemoryBlock& data, int emptyBlocksBefore, int emptyBlocksAfter)
    {
        DeflateBits bits;
        bits.out.writeByte (0x78);
        bits.out.writeByte (0x01);

        for (int i = 0; i < emptyBlocksBefore; ++i)
            putEmptyBlock (bits);

        const auto* bytes = static_cast<const juce::uint8*> (data.getData());
        for (size_t at = 0; at < data.getSize();)
        {
            const auto n = std::min<size_t> (data.getSize() - at, 65535);
            bits.put (0, 1);
            bits.put (0, 2);
            bits.toByte();
            bits.put ((juce::uint32) n, 16);
            bits.put ((juce::uint32) n ^ 0xffffu, 16);
            bits.out.write (bytes + at, n);
            at += n;
        }

        for (int i = 0; i < emptyBlocksAfter; ++i)
            putEmptyBlock (bits);

        bits.put (1, 1); // the last block: fixed codes, only its end
        bits.put (1, 2);
        bits.put (0, 7);
        bits.toByte();

        juce::uint32 a = 1, b = 0;
        for (size_t i = 0; i < data.getSize(); ++i)
        {
            a = (a + bytes[i]) % 65521;
            b = (b + a) % 65521;
        }
        putBigEndian (bits.out, b << 16 | a);
        return bits.out.getMemoryBlock();
    }

    // A PNG whose image data chunks (of at most `chunkBytes`) hold `stream`.
    // Colour types: 0 grey, 2 RGB, 4 grey and alpha, 6 RGBA.
    inline juce::MemoryBlock pngOf (juce::uint32 width, juce::uint32 height, int bitDepth, int colourType, bool interlaced,
                                    const juce::MemoryBlock& stream, size_t chunkBytes = 1 << 20)
    {
        juce::MemoryOutputStream png;
        const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        png.write (signature, sizeof (signature));

        juce::MemoryBlock header (13, true);
        auto* h = static_cast<juce::uint8*> (header.getData());
        putBigEndian (h, width);
        putBigEndian (h + 4, height);
        h[8] = (juce::uint8) bitDepth;
        h[9] = (juce::uint8) colourType;
        h[12] = interlaced ? 1 : 0;
        png << pngChunk ("IHDR", header);

        const auto* s = static_cast<const char*> (stream.getData());
        for (size_t at = 0; at < stream.getSize(); at += chunkBytes)
            png << pngChunk ("IDAT", juce::MemoryBlock (s + at, std::min (chunkBytes, stream.getSize() - at)));

        png << pngChunk ("IEND", {});
        return png.getMemoryBlock();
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

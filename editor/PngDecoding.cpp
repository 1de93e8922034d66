#include "PngDecoding.h"

#include "DecodedPictures.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace PictureDecoding
{
namespace
{
    // The whole factor a PNG is read down by to fit the frame: 1 when it
    // fits as it is, 0 when it is too large to be read at all.
    int pngReadDownFactor (juce::int64 width, juce::int64 height, bool interlaced)
    {
        if (width <= 0 || height <= 0 || width > longestPngSide || height > longestPngSide || width * height > mostPngPixels)
            return 0;

        for (int factor = 1; factor <= (interlaced ? 1 : 4); ++factor)
            if (sizeAllowed ((width + factor - 1) / factor, (height + factor - 1) / factor))
                return factor;

        return 0;
    }

    juce::uint32 bigEndian32 (const juce::uint8* p)
    {
        return (juce::uint32) p[0] << 24 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | p[3];
    }

    bool chunkIs (const juce::uint8* type, const char* name)
    {
        return std::memcmp (type, name, 4) == 0;
    }

    // The chunks that decide the pixels the decoder below gives: the
    // critical ones, transparency, and the two that state the gamma.
    bool decidesPixels (const juce::uint8* type)
    {
        const bool critical = (type[0] & 0x20) == 0;
        if (critical)
            return true;

        for (const auto* name : { "gAMA", "sRGB", "tRNS" })
            if (chunkIs (type, name))
                return true;

        return false;
    }

    // libpng reads every chunk before the image data when it reads a PNG's
    // header, and inflates each compressed text (zTXt, iTXt) up to 8 MB on
    // the way: a file of a few megabytes made of them keeps it busy for
    // tens of seconds. So the chunks there that do not decide the pixels are left
    // out, in place, before libpng sees the file; the image data and all
    // that follows it are kept as they are. Gives the PNG's new size and
    // where its image data starts, or nothing when a chunk before the image
    // data runs past the end of the file or no image data follows, which
    // libpng would refuse too.
    struct FilteredPng
    {
        size_t size = 0;
        size_t imageDataStart = 0;
    };

    std::optional<FilteredPng> leaveOutChunksThatDoNotDecidePixels (juce::uint8* png, size_t size)
    {
        constexpr size_t signatureBytes = 8, frameBytes = 12; // length, type and checksum
        size_t read = signatureBytes, write = signatureBytes;

        while (size - read >= frameBytes)
        {
            const auto length = bigEndian32 (png + read);
            const auto* type = png + read + 4;

            if (chunkIs (type, "IDAT"))
            {
                if (write != read)
                    std::memmove (png + write, png + read, size - read);
                return FilteredPng { write + (size - read), write };
            }

            if (length > 0x7fffffffu || length > size - read - frameBytes)
                return {};

            const auto chunkBytes = frameBytes + length;
            if (decidesPixels (type))
            {
                if (write != read)
                    std::memmove (png + write, png + read, chunkBytes);
                write += chunkBytes;
            }
            read += chunkBytes;
        }

        return {};
    }

    // The size of a PNG's image data once inflated, and how it is laid out:
    // each row of each interlacing pass is a filter byte and the pass's
    // pixels of that row.
    struct PngLayout
    {
        juce::uint64 rawBytes = 0;
        juce::uint64 rows = 0;
    };

    PngLayout layoutOf (png_uint_32 width, png_uint_32 height, int bitDepth, int colourType, bool interlaced)
    {
        const int channels = colourType == PNG_COLOR_TYPE_GRAY         ? 1
                           : colourType == PNG_COLOR_TYPE_GRAY_ALPHA   ? 2
                           : colourType == PNG_COLOR_TYPE_RGB          ? 3
                           : colourType == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
                                                                       : 1; // palette
        const auto bitsPerPixel = (juce::uint64) channels * (juce::uint64) bitDepth;

        PngLayout layout;
        const auto addPass = [&] (juce::uint64 columns, juce::uint64 rows) {
            if (columns == 0 || rows == 0)
                return;
            layout.rows += rows;
            layout.rawBytes += rows * (1 + (columns * bitsPerPixel + 7) / 8);
        };

        if (! interlaced)
            addPass (width, height);
        else
            for (int pass = 0; pass < 7; ++pass)
                addPass (PNG_PASS_COLS (width, pass), PNG_PASS_ROWS (height, pass));

        return layout;
    }

    // Where the bytes that give a PNG's rows end in the file (the image data
    // chunks from imageDataStart on): found by inflating the stream once,
    // block by block, into a scratch buffer. Nothing when the rows cannot be
    // had within the bounds above, or the stream is broken or ends short.
    std::optional<size_t> endOfRowData (const juce::uint8* png, size_t size, size_t imageDataStart,
                                        const PngLayout& layout, Work& work, Watch& watch)
    {
        constexpr size_t frameBytes = 12;
        const auto mostStreamBytes = layout.rawBytes + layout.rawBytes / 4 + pngStreamSlackBytes;
        const auto mostBlocks = 2 * layout.rows + layout.rawBytes / 1024 + 64;
        const auto mostChunks = layout.rows + layout.rawBytes / 1024 + 64;

        z_stream stream {};
        if (inflateInit (&stream) != Z_OK)
            return {};

        juce::uint8 scratch[32 * 1024];
        juce::uint64 inflated = 0, streamBytes = 0, blocks = 0, chunks = 0;
        size_t chunkStart = imageDataStart;
        std::optional<size_t> end;

        for (;;)
        {
            if (stream.avail_in == 0)
            {
                // The next image data chunk, when the stream goes on into one.
                const auto next = chunks == 0 ? imageDataStart : chunkStart + frameBytes + bigEndian32 (png + chunkStart);
                if (size - next < frameBytes || ! chunkIs (png + next + 4, "IDAT") || ++chunks > mostChunks)
                    break;

                const auto length = bigEndian32 (png + next);
                if (length > size - next - frameBytes)
                    break;

                // libpng checks no chunk it does not finish: each that the
                // rows may take whole is checked here.
                const bool mayBeTakenWhole = streamBytes + length <= mostStreamBytes;
                if (mayBeTakenWhole && crc32 (crc32 (0, nullptr, 0), png + next + 4, length + 4) != bigEndian32 (png + next + 8 + length))
                    break;

                chunkStart = next;
                stream.next_in = const_cast<juce::uint8*> (png + next + 8);
                stream.avail_in = length;
                continue;
            }

            if (watch.mustLeave())
                break;

            const auto room = (uInt) std::min<juce::uint64> (sizeof (scratch), layout.rawBytes - inflated);
            const auto availableIn = stream.avail_in;
            stream.next_out = scratch;
            stream.avail_out = room;
            const auto result = inflate (&stream, Z_BLOCK);

            inflated += room - stream.avail_out;
            streamBytes += availableIn - stream.avail_in;

            if ((stream.data_type & 128) != 0)
                ++blocks;

            if (inflated == layout.rawBytes)
            {
                end = (size_t) (stream.next_in - png);
                break;
            }

            if ((result != Z_OK && result != Z_BUF_ERROR) || streamBytes > mostStreamBytes || blocks > mostBlocks)
                break;
        }

        inflateEnd (&stream);
        work.pngBytesInflated = (size_t) inflated;
        work.pngBlocks = (juce::int64) blocks;
        return end;
    }

    struct PngHeader
    {
        png_uint_32 width = 0, height = 0;
        int bitDepth = 8, colourType = 0;
        bool interlaced = false, hasAlpha = false, statesGamma = false;
        int readDownFactor = 1;
    };

    // What decoding the PNG will cost, from its header and the sizes of its
    // file and compressed data.
    void estimatePngCost (const PngHeader& png, const PngLayout& layout, size_t fileBytes, size_t streamBytes, Work& work)
    {
        const auto pixels = (juce::int64) png.width * png.height;
        const auto pictureBytes = pixels / ((juce::int64) png.readDownFactor * png.readDownFactor) * (png.hasAlpha ? 4 : 3);

        auto perPixel = PngCost::perPixel;
        if (png.bitDepth == 16)               perPixel += PngCost::sixteenBitsPerPixel;
        if ((png.colourType & 2) == 0)        perPixel += PngCost::greyPerPixel;
        if (png.colourType == 3)              perPixel += PngCost::palettePerPixel;
        if (png.statesGamma)                  perPixel += PngCost::gammaPerPixel;
        if (png.interlaced)                   perPixel += PngCost::interlacedPerPixel;
        if (png.hasAlpha)                     perPixel += PngCost::alphaPerPixel;

        work.estimatedBytes = (juce::int64) fileBytes + pictureBytes;
        work.estimatedNanoseconds = (juce::int64) layout.rawBytes * PngCost::perRowByte
                                  + (juce::int64) streamBytes * PngCost::perStreamByte
                                  + pixels * perPixel + work.estimatedBytes * nanosecondsPerNewByte;
    }

    // libpng's bytes come from memory, and never from beyond `limit`: what
    // the rows were found to need, and what libpng reads ahead of that.
    struct PngSource
    {
        const juce::uint8* data = nullptr;
        size_t limit = 0;
        size_t position = 0;
        Watch* watch = nullptr;
    };

    void readPngBytes (png_structp png, png_bytep into, size_t count)
    {
        auto* source = static_cast<PngSource*> (png_get_io_ptr (png));
        if (count > source->limit - source->position)
            png_error (png, "read past the image data");

        std::memcpy (into, source->data + source->position, count);
        source->position += count;
    }

    // After each row libpng puts out, in every pass.
    void checkAfterPngRow (png_structp png, png_uint_32, int)
    {
        ++static_cast<Work*> (png_get_mem_ptr (png))->pngRowsRead;
        if (static_cast<PngSource*> (png_get_io_ptr (png))->watch->mustLeave())
            png_error (png, "stopped");
    }

    void leavePngDecoding (png_structp png, png_const_charp)
    {
        png_longjmp (png, 1);
    }

    void ignorePngWarning (png_structp, png_const_charp) {}

    // libpng's memory, so that a refusal for want of it is told apart from
    // one for what the file holds.
    png_voidp allocateForPng (png_structp png, png_alloc_size_t size)
    {
        auto* memory = std::malloc (size);
        if (memory == nullptr)
            static_cast<Work*> (png_get_mem_ptr (png))->outOfMemory = true;
        return memory;
    }

    void freeForPng (png_structp, png_voidp memory)
    {
        std::free (memory);
    }

    // libpng's transforms that give 8-bit BGR or BGRA rows, as the
    // framework's pictures keep them, whatever the PNG holds. A 16-bit
    // value is rounded to its nearest 8-bit one (0x8080 is 0x80); a gamma
    // the file states is turned into the screen's.
    bool setPngTransforms (png_structp png, png_infop info)
    {
        png_set_expand (png); // palettes, grey below 8 bits and transparency chunks
        png_set_scale_16 (png);
        png_set_gray_to_rgb (png);
        png_set_bgr (png);

        if (double fileGamma = 0.0; png_get_gAMA (png, info, &fileGamma) != 0)
            png_set_gamma (png, PNG_DEFAULT_sRGB, fileGamma);

        png_set_interlace_handling (png);
        png_read_update_info (png, info);

        const auto channels = png_get_channels (png, info);
        return png_get_bit_depth (png, info) == 8 && (channels == 3 || channels == 4)
            && png_get_rowbytes (png, info) == (size_t) png_get_image_width (png, info) * channels;
    }

    // Whether libpng has put out every row of the picture: it counts rows
    // and passes on only once a row is in the picture.
    bool allRowsRead (png_structp png, png_infop info)
    {
        const auto height = png_get_image_height (png, info);
        if (height == 0)
            return false;
        return png_get_interlace_type (png, info) != PNG_INTERLACE_NONE ? png_get_current_pass_number (png) == 7
                                                                         : png_get_current_row_number (png) == height;
    }

    // What reading a PNG down needs besides libpng: one row as libpng gives
    // it and the sums of the rows that make one row of the picture. Owned
    // by the caller, so that a longjmp out of the decoding leaks none of it.
    struct PngReadDown
    {
        int factor = 1;
        std::vector<juce::uint8> row;
        std::vector<juce::uint32> sums;
    };

    // Adds one row of straight BGR or BGRA pixels into the sums of the
    // picture's row: colours weighted by their alpha, so that transparent
    // pixels give no colour to their neighbours.
    void addRow (const juce::uint8* row, png_uint_32 width, int channels, int factor, juce::uint32* sums)
    {
        for (png_uint_32 x = 0; x < width; ++x, row += channels)
        {
            auto* sum = sums + (size_t) (x / (png_uint_32) factor) * 4;
            const juce::uint32 alpha = channels == 4 ? row[3] : 255;
            for (int c = 0; c < 3; ++c)
                sum[c] += row[c] * alpha;
            sum[3] += alpha;
        }
    }

    // Writes the averages of the sums as one row of the picture, for the
    // given number of rows summed.
    void writeAverages (const juce::uint32* sums, int width, png_uint_32 sourceWidth, int rowsSummed, int channels,
                        int factor, juce::uint8* out)
    {
        for (int x = 0; x < width; ++x, sums += 4, out += channels)
        {
            const auto columns = std::min<juce::uint32> ((juce::uint32) factor, sourceWidth - (juce::uint32) x * (juce::uint32) factor);
            const auto alphaSum = sums[3];
            for (int c = 0; c < 3; ++c)
                out[c] = (juce::uint8) (alphaSum == 0 ? 0 : (sums[c] + alphaSum / 2) / alphaSum);
            if (channels == 4)
                out[3] = (juce::uint8) ((alphaSum + columns * (juce::uint32) rowsSummed / 2) / (columns * (juce::uint32) rowsSummed));
        }
    }

    void readRowsDown (png_structp png, png_uint_32 width, png_uint_32 height, int channels, PngReadDown& down,
                       const Rows& rows, int outWidth)
    {
        const auto factor = (png_uint_32) down.factor;
        for (png_uint_32 y = 0, outY = 0; y < height; ++outY)
        {
            std::fill (down.sums.begin(), down.sums.end(), 0u);
            int summed = 0;
            for (; summed < down.factor && y < height; ++summed, ++y)
            {
                png_read_row (png, down.row.data(), nullptr);
                addRow (down.row.data(), width, channels, down.factor, down.sums.data());
            }
            writeAverages (down.sums.data(), outWidth, width, summed, channels, (int) factor,
                           rows.first + (size_t) outY * (size_t) rows.stride);
        }
    }

    // No object with a destructor lives in this frame between setjmp and a
    // longjmp back to it: the picture and the buffers belong to the caller.
    // libpng reads the rows and no further: the stream's end and the chunks
    // after it are never read.
    bool decodePngInto (PngSource& source, size_t size, size_t imageDataStart, juce::Image& picture, PngReadDown& down,
                        Work& work)
    {
        auto* png = png_create_read_struct_2 (PNG_LIBPNG_VER_STRING, nullptr, leavePngDecoding, ignorePngWarning,
                                              &work, allocateForPng, freeForPng);
        if (png == nullptr)
        {
            work.outOfMemory = true;
            return false;
        }

        auto* info = png_create_info_struct (png);
        if (info == nullptr || setjmp (png_jmpbuf (png)) != 0)
        {
            // After the last row libpng goes on to the end of the stream and
            // of its chunk, which it is not given: the picture is whole.
            const bool complete = info != nullptr && allRowsRead (png, info) && ! work.cancelled && ! work.outOfTime;
            png_destroy_read_struct (&png, &info, nullptr);
            return complete;
        }

        // As common viewers do, a damage that leaves the pixels readable
        // (an ancillary chunk out of place, a wrong stream checksum) is
        // passed over.
        png_set_benign_errors (png, 1);
        png_set_read_fn (png, &source, readPngBytes);
        png_set_read_status_fn (png, checkAfterPngRow);
        png_read_info (png, info);

        png_uint_32 width = 0, height = 0;
        int bitDepth = 0, colourType = 0, interlace = 0;
        png_get_IHDR (png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);

        down.factor = pngReadDownFactor (width, height, interlace != PNG_INTERLACE_NONE);
        if (down.factor == 0)
            png_error (png, "too large");

        const auto layout = layoutOf (width, height, bitDepth, colourType, interlace != PNG_INTERLACE_NONE);
        const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid (png, info, PNG_INFO_tRNS) != 0;
        const PngHeader header { width, height, bitDepth, colourType, interlace != PNG_INTERLACE_NONE, hasAlpha,
                                 png_get_valid (png, info, PNG_INFO_gAMA) != 0, down.factor };
        estimatePngCost (header, layout, size, size - imageDataStart, work);
        if (work.estimatedNanoseconds > mostNanoseconds || work.estimatedBytes > mostDecodingBytes)
            png_error (png, "too costly");

        const auto end = endOfRowData (source.data, size, imageDataStart, layout, work, *source.watch);
        if (! end.has_value())
            png_error (png, "no rows within bounds");

        // libpng reads the image data a chunk's part of up to 8 KB at a time.
        source.limit = std::min (size, *end + 8192);

        const int channels = hasAlpha ? 4 : 3;
        if (! setPngTransforms (png, info) || png_get_channels (png, info) != channels)
            png_error (png, "unexpected rows");

        const auto outWidth = (int) ((width + (png_uint_32) down.factor - 1) / (png_uint_32) down.factor);
        const auto outHeight = (int) ((height + (png_uint_32) down.factor - 1) / (png_uint_32) down.factor);
        picture = juce::Image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, outWidth, outHeight, false,
                               juce::SoftwareImageType());
        const auto rows = rowsOf (picture);
        if (rows.first == nullptr)
        {
            work.outOfMemory = true;
            png_error (png, "no memory for the pixels");
        }

        if (down.factor == 1)
        {
            for (int pass = png_set_interlace_handling (png); pass > 0; --pass)
                for (png_uint_32 y = 0; y < height; ++y)
                    png_read_row (png, rows.first + (size_t) y * (size_t) rows.stride, nullptr);
        }
        else
        {
            down.row.resize ((size_t) width * (size_t) channels);
            down.sums.resize ((size_t) outWidth * 4);
            readRowsDown (png, width, height, channels, down, rows, outWidth);
        }

        png_destroy_read_struct (&png, &info, nullptr);
        return true;
    }
}

juce::Image decodePng (juce::uint8* data, size_t size, Work& work, Watch& watch)
{
    const auto pixelSize = leaveOutChunksThatDoNotDecidePixels (data, size);
    if (! pixelSize.has_value())
        return {};

    // Up to the image data's first chunk header, which ends libpng's
    // reading of the header chunks.
    PngSource source { data, pixelSize->imageDataStart + 8, 0, &watch };
    juce::Image picture;
    PngReadDown down;
    const bool decoded = decodePngInto (source, pixelSize->size, pixelSize->imageDataStart, picture, down, work);
    work.pngBytesRead = source.position;
    if (! decoded)
        return {};

    if (picture.hasAlphaChannel())
        premultiply (picture);

    return picture;
}
}

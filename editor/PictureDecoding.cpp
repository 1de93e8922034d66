#include "PictureDecoding.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

#include <jpeglib.h>
#include <png.h>

namespace PictureDecoding
{
namespace
{
    bool sizeAllowed (juce::int64 width, juce::int64 height)
    {
        return width > 0 && height > 0 && width <= longestSide && height <= longestSide
            && width * height <= mostPixels;
    }

    bool isPng (const juce::uint8* b, size_t n)
    {
        static const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        return n >= sizeof (signature) && std::memcmp (b, signature, sizeof (signature)) == 0;
    }

    bool isJpeg (const juce::uint8* b, size_t n)
    {
        return n >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff;
    }

    // The framework's pictures keep premultiplied alpha; decoders give it
    // straight.
    void premultiply (juce::Image& picture)
    {
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < pixels.height; ++y)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
            for (int x = 0; x < pixels.width; ++x)
                p[x].premultiply();
        }
    }

    // Where a decoder may write a picture's rows. The framework's software
    // pictures keep their pixels for as long as the picture lives, so the
    // pointer outlives the BitmapData it came from.
    struct Rows
    {
        juce::uint8* first = nullptr;
        int stride = 0;
    };

    Rows rowsOf (juce::Image& picture)
    {
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        return { pixels.data, pixels.lineStride };
    }

    juce::uint32 bigEndian32 (const juce::uint8* p)
    {
        return (juce::uint32) p[0] << 24 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | p[3];
    }

    bool chunkIs (const juce::uint8* type, const char* name)
    {
        return std::memcmp (type, name, 4) == 0;
    }

    // The chunks that decide the pixels libpng's simplified reader gives:
    // the critical ones and the few ancillary ones that reader itself still
    // handles once it is past the image data.
    bool decidesPixels (const juce::uint8* type)
    {
        const bool critical = (type[0] & 0x20) == 0;
        if (critical)
            return true;

        for (const auto* name : { "bKGD", "cHRM", "gAMA", "iCCP", "sBIT", "sRGB", "tRNS" })
            if (chunkIs (type, name))
                return true;

        return false;
    }

    // libpng reads every chunk before the image data when it reads a PNG's
    // header, and inflates each compressed text (zTXt, iTXt) up to 8 MB on
    // the way: a file of a few megabytes made of them keeps it busy for
    // tens of seconds. So the chunks there that do not decide the pixels are left
    // out, in place, before libpng sees the file; the image data and all
    // that follows it are kept as they are (the simplified reader stops at
    // the end of the image data). Gives the PNG's new size, or nothing when
    // a chunk before the image data runs past the end of the file or no
    // image data follows, which libpng would refuse too.
    std::optional<size_t> leaveOutChunksThatDoNotDecidePixels (juce::uint8* png, size_t size)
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
                return write + (size - read);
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

    juce::Image decodePng (juce::uint8* data, size_t size, Work& work)
    {
        const auto pixelSize = leaveOutChunksThatDoNotDecidePixels (data, size);
        if (! pixelSize.has_value())
            return {};

        work.pngBytesRead = *pixelSize;

        png_image png {};
        png.version = PNG_IMAGE_VERSION;

        if (png_image_begin_read_from_memory (&png, data, *pixelSize) == 0)
            return {};

        if (! sizeAllowed (png.width, png.height))
        {
            png_image_free (&png);
            return {};
        }

        const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
        png.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;

        juce::Image picture (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) png.width, (int) png.height, false,
                             juce::SoftwareImageType());
        const auto rows = rowsOf (picture);

        // The stride is counted in components, one byte each here.
        if (png_image_finish_read (&png, nullptr, rows.first, rows.stride, nullptr) == 0)
        {
            png_image_free (&png);
            return {};
        }

        if (hasAlpha)
            premultiply (picture);

        return picture;
    }

    // libjpeg's default error handler ends the process, and one that returns
    // leaves the library in a state it does not expect. This one jumps back
    // to the decoding function, which then gives up.
    struct JpegErrors
    {
        jpeg_error_mgr manager;
        std::jmp_buf leave;
    };

    void leaveDecoding (j_common_ptr info)
    {
        std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->leave, 1);
    }

    void stayQuiet (j_common_ptr) {}

    // Counts the scans libjpeg starts on and their blocks, and leaves the
    // decoding before a scan that would take the blocks past the limit.
    struct JpegScanCount
    {
        jpeg_progress_mgr monitor {};
        int scans = 0;
        juce::int64 blocks = 0;
    };

    void countScan (j_common_ptr common)
    {
        auto* info = reinterpret_cast<j_decompress_ptr> (common);
        auto* count = reinterpret_cast<JpegScanCount*> (info->progress);

        // Called before each row a scan reads; a new scan's sizes are set by then.
        if (info->input_scan_number == count->scans)
            return;

        const auto blocks = (juce::int64) info->MCUs_per_row * info->MCU_rows_in_scan * info->blocks_in_MCU;
        if (count->blocks + blocks > mostJpegScanBlocks)
            leaveDecoding (common);

        count->scans = info->input_scan_number;
        count->blocks += blocks;
    }

    // The picture at full size when it fits, else at the largest eighth of
    // it that fits (libjpeg scales in its inverse transform); false when not
    // even an eighth fits.
    bool chooseOutputSize (jpeg_decompress_struct& info)
    {
        jpeg_calc_output_dimensions (&info);

        for (unsigned int eighths = 7; ! sizeAllowed (info.output_width, info.output_height); --eighths)
        {
            if (eighths == 0)
                return false;

            info.scale_num = eighths;
            info.scale_denom = 8;
            jpeg_calc_output_dimensions (&info);
        }
        return true;
    }

    // No object with a destructor lives in this frame between setjmp and a
    // longjmp back to it: the picture belongs to the caller.
    bool decodeJpegInto (const juce::uint8* data, size_t size, juce::Image& picture, JpegScanCount& scanCount)
    {
        jpeg_decompress_struct info {};
        JpegErrors errors {};
        info.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = leaveDecoding;
        errors.manager.output_message = stayQuiet;

        scanCount.monitor.progress_monitor = countScan;

        jpeg_create_decompress (&info);
        info.progress = &scanCount.monitor;

        // A picture in several scans whose coefficients need more than this
        // is refused (libjpeg has no other place to keep them).
        info.mem->max_memory_to_use = mostJpegBufferBytes;

        if (setjmp (errors.leave) != 0)
        {
            jpeg_destroy_decompress (&info);
            return false;
        }

        jpeg_mem_src (&info, data, (unsigned long) size);
        jpeg_read_header (&info, TRUE);

        // The header is read wherever the frame header lies in the file.
        const bool declaredSizeAllowed = info.image_width > 0 && info.image_height > 0
                                      && info.image_width <= (JDIMENSION) longestJpegSide
                                      && info.image_height <= (JDIMENSION) longestJpegSide
                                      && (juce::int64) info.image_width * info.image_height <= mostJpegPixels;

        info.out_color_space = JCS_EXT_BGR;

        if (! declaredSizeAllowed || ! chooseOutputSize (info))
        {
            jpeg_destroy_decompress (&info);
            return false;
        }

        jpeg_start_decompress (&info);

        picture = juce::Image (juce::Image::RGB, (int) info.output_width, (int) info.output_height, false,
                               juce::SoftwareImageType());
        const auto rows = rowsOf (picture);

        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = rows.first + (size_t) info.output_scanline * (size_t) rows.stride;
            jpeg_read_scanlines (&info, &row, 1);
        }

        jpeg_finish_decompress (&info);
        jpeg_destroy_decompress (&info);
        return true;
    }

    juce::Image decodeJpeg (const juce::uint8* data, size_t size, Work& work)
    {
        juce::Image picture;
        JpegScanCount scanCount;
        const bool decoded = decodeJpegInto (data, size, picture, scanCount);
        work.jpegScans = scanCount.scans;
        work.jpegScanBlocks = scanCount.blocks;
        return decoded ? picture : juce::Image();
    }
}

juce::Image decode (juce::MemoryBlock file, Work* work)
{
    Work ignored;
    auto& done = work != nullptr ? *work : ignored;
    done = {};

    auto* bytes = static_cast<juce::uint8*> (file.getData());
    const auto size = file.getSize();

    if (bytes == nullptr)
        return {};

    if (isPng (bytes, size))
        return decodePng (bytes, size, done);

    if (isJpeg (bytes, size))
        return decodeJpeg (bytes, size, done);

    // Other formats (the framework's GIF reader among them) are not read:
    // their decoders are not safe on damaged files.
    return {};
}
}

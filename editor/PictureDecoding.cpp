#include "PictureDecoding.h"

#include <csetjmp>
#include <cstdio>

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

    juce::Image decodePng (const void* data, size_t size)
    {
        png_image png {};
        png.version = PNG_IMAGE_VERSION;

        if (png_image_begin_read_from_memory (&png, data, size) == 0)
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

    // No object with a destructor lives in this frame between setjmp and a
    // longjmp back to it: the picture belongs to the caller.
    bool decodeJpegInto (const juce::uint8* data, size_t size, juce::Image& picture)
    {
        jpeg_decompress_struct info {};
        JpegErrors errors {};
        info.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = leaveDecoding;
        errors.manager.output_message = stayQuiet;

        jpeg_create_decompress (&info);

        if (setjmp (errors.leave) != 0)
        {
            jpeg_destroy_decompress (&info);
            return false;
        }

        jpeg_mem_src (&info, data, (unsigned long) size);
        jpeg_read_header (&info, TRUE);

        // The header is read wherever the frame header lies in the file.
        if (! sizeAllowed (info.image_width, info.image_height))
        {
            jpeg_destroy_decompress (&info);
            return false;
        }

        info.out_color_space = JCS_EXT_BGR;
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

    juce::Image decodeJpeg (const juce::uint8* data, size_t size)
    {
        juce::Image picture;
        return decodeJpegInto (data, size, picture) ? picture : juce::Image();
    }
}

juce::Image decode (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (data == nullptr)
        return {};

    if (isPng (bytes, size))
        return decodePng (data, size);

    if (isJpeg (bytes, size))
        return decodeJpeg (bytes, size);

    // Other formats (the framework's GIF reader among them) are not read:
    // their decoders are not safe on damaged files.
    return {};
}
}

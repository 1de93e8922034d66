#pragma once

// Pictures such as cameras, screenshots and image editors write, drawn here
// and encoded by libjpeg and libpng, for the tests and the benchmark: how
// much they cost a decoder depends on their size, coding and detail.

#include "HostilePictures.h"

#include <cmath>
#include <vector>

#include <png.h>

namespace camerapictures
{
    // Rows of something like a photo: broad soft shapes and gradients, a
    // finer texture, edges, and sensor grain of about `grain` levels, which
    // sets how much detail the coder has to keep.
    class PhotoRows
    {
    public:
        PhotoRows (int widthToUse, int heightToUse, int grainToUse)
            : width (widthToUse), height (heightToUse), grain (grainToUse), columns ((size_t) widthToUse)
        {
            for (int x = 0; x < width; ++x)
                columns[(size_t) x] = (float) std::sin (x * 6.0 / width) * 50.0f + (float) std::sin (x * 0.045) * 12.0f;
        }

        // One row of 8-bit RGB samples.
        void fill (int y, unsigned char* row)
        {
            const auto wave = (float) std::cos (y * 5.0 / height);
            const auto fine = (float) std::sin (y * 0.06) * 10.0f;
            for (int x = 0; x < width; ++x)
            {
                const auto base = 110.0f + columns[(size_t) x] * wave + fine + (float) (((x / 211 + y / 157) % 3) * 22);
                for (int c = 0; c < 3; ++c)
                {
                    const auto noise = grain > 0 ? (int) (nextRandom() % (unsigned) (2 * grain + 1)) - grain : 0;
                    row[(size_t) x * 3 + (size_t) c] = (unsigned char) juce::jlimit (0, 255, (int) base + c * 18 - 18 + noise);
                }
            }
        }

        // One row of 16-bit samples (host order), the 8-bit ones with their
        // low bytes of finer grain.
        void fill16 (int y, juce::uint16* row, int channels)
        {
            std::vector<unsigned char> eight ((size_t) width * 3);
            fill (y, eight.data());
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    row[(size_t) x * (size_t) channels + (size_t) c]
                        = c < 3 ? (juce::uint16) (eight[(size_t) x * 3 + (size_t) c] << 8 | (nextRandom() & 0xff))
                                : (juce::uint16) 0xffff;
        }

    private:
        juce::uint32 nextRandom()
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        }

        int width, height, grain;
        std::vector<float> columns;
        juce::uint32 state = 2463534242u;
    };

    // A photo as libjpeg writes it at that quality and coding.
    inline juce::MemoryBlock photoJpeg (int width, int height, int grain, hostilepictures::JpegCoding coding)
    {
        PhotoRows rows (width, height, grain);
        return hostilepictures::compressedJpeg (width, height, 3, JCS_RGB, coding,
                                                [&] (int y, unsigned char* row) { rows.fill (y, row); });
    }

    // A JPEG whose every detail coefficient is `detail` (alternating in
    // sign) and every average 0, as no camera writes it: the most a
    // coefficient can cost a decoder.
    inline juce::MemoryBlock jpegOfCoefficients (int width, int height, bool fullColour, bool arithmetic, bool progressive,
                                                 JCOEF detail)
    {
        hostilepictures::JpegWriter writer (width, height, 3, JCS_RGB);
        auto& info = writer.info;
        if (fullColour)
            info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
        info.arith_code = arithmetic ? TRUE : FALSE;
        if (progressive)
            jpeg_simple_progression (&info);

        const int most = fullColour ? 1 : 2;
        jvirt_barray_ptr arrays[3];
        JDIMENSION blockColumns[3], blockRows[3];
        for (int c = 0; c < 3; ++c)
        {
            const auto& component = info.comp_info[c];
            const auto h = (JDIMENSION) component.h_samp_factor, v = (JDIMENSION) component.v_samp_factor;
            blockColumns[c] = ((JDIMENSION) width * h + 8 * (JDIMENSION) most - 1) / (8 * (JDIMENSION) most);
            blockRows[c] = ((JDIMENSION) height * v + 8 * (JDIMENSION) most - 1) / (8 * (JDIMENSION) most);
            arrays[c] = (*info.mem->request_virt_barray) (reinterpret_cast<j_common_ptr> (&info), JPOOL_IMAGE, TRUE,
                                                          (blockColumns[c] + h - 1) / h * h, (blockRows[c] + v - 1) / v * v, v);
        }
        jpeg_write_coefficients (&info, arrays);

        for (int c = 0; c < 3; ++c)
        {
            const auto v = (JDIMENSION) info.comp_info[c].v_samp_factor;
            for (JDIMENSION y = 0; y < info.comp_info[c].height_in_blocks; y += v)
            {
                auto blocks = (*info.mem->access_virt_barray) (reinterpret_cast<j_common_ptr> (&info), arrays[c], y, v, TRUE);
                for (JDIMENSION row = 0; row < v; ++row)
                    for (JDIMENSION x = 0; x < info.comp_info[c].width_in_blocks; ++x)
                    {
                        blocks[row][x][0] = 0;
                        for (int k = 1; k < DCTSIZE2; ++k)
                            blocks[row][x][k] = (JCOEF) ((k & 1) != 0 ? detail : -detail);
                    }
            }
        }
        return writer.finish();
    }

    // A 16-bit PNG as libpng writes it (every row filter tried, as image
    // programs do), from rows of `channels` samples (3 RGB, 4 RGBA).
    template <typename FillRow>
    juce::MemoryBlock sixteenBitPng (int width, int height, int channels, FillRow&& fillRow)
    {
        juce::MemoryOutputStream out;
        auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        auto* info = png_create_info_struct (png);
        png_set_write_fn (png, &out, [] (png_structp p, png_bytep data, size_t size) {
            static_cast<juce::MemoryOutputStream*> (png_get_io_ptr (p))->write (data, size);
        }, nullptr);
        png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 16,
                      channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                      PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_filter (png, 0, PNG_ALL_FILTERS);
        png_write_info (png, info);
        png_set_swap (png); // the samples are in host order

        std::vector<juce::uint16> row ((size_t) width * (size_t) channels);
        for (int y = 0; y < height; ++y)
        {
            fillRow (y, row.data());
            png_write_row (png, reinterpret_cast<png_bytep> (row.data()));
        }
        png_write_end (png, info);
        png_destroy_write_struct (&png, &info);
        return out.getMemoryBlock();
    }

    // A photo as a 16-bit RGB PNG.
    inline juce::MemoryBlock photoPng16 (int width, int height)
    {
        PhotoRows rows (width, height, 6);
        return sixteenBitPng (width, height, 3, [&] (int y, juce::uint16* row) { rows.fill16 (y, row, 3); });
    }

    // A screenshot as a 16-bit RGBA PNG: flat panels, lines of text-like
    // marks and a gradient, every sample a multiple of 257 as an 8-bit
    // screen gives.
    inline juce::MemoryBlock screenshotPng16 (int width, int height)
    {
        return sixteenBitPng (width, height, 4, [&] (int y, juce::uint16* row) {
            for (int x = 0; x < width; ++x)
            {
                const bool panel = (x / 480 + y / 270) % 2 == 0;
                const bool mark = (y % 24) < 12 && ((x * 7 + y * 3) / 5) % 9 < 4 && x % 480 > 40;
                const int level = mark ? 30 : panel ? 235 : 40 + 150 * x / width;
                for (int c = 0; c < 3; ++c)
                    row[(size_t) x * 4 + (size_t) c] = (juce::uint16) ((level + c * 6) * 257);
                row[(size_t) x * 4 + 3] = 0xffff;
            }
        });
    }
}

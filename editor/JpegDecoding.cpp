#include "JpegDecoding.h"

#include "DecodedPictures.h"
#include "JpegSurvey.h"
#include "LargeDecodingToken.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <optional>

#include <jpeglib.h>
#include <jerror.h>

namespace PictureDecoding
{
namespace
{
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

    // libjpeg's progress monitor: called before each row of blocks it reads
    // from a scan and each row it puts out, where it may leave through the
    // error handler. It counts the scans libjpeg starts on, against those
    // its markers announced (a guard that leaves the decoding should libjpeg
    // find more to do than the survey saw), and checks the bounds.
    struct JpegScanCount
    {
        jpeg_progress_mgr monitor {};
        const JpegSurvey::Survey* survey = nullptr;
        Watch* watch = nullptr;
        int scans = 0;
        juce::int64 blocks = 0;
    };

    void countNewScan (j_decompress_ptr info, JpegScanCount& count)
    {
        count.scans = info->input_scan_number;
        count.blocks += (juce::int64) info->MCUs_per_row * info->MCU_rows_in_scan * info->blocks_in_MCU;
        if (count.scans > count.survey->scans || count.blocks > count.survey->scanBlocks)
            leaveDecoding (reinterpret_cast<j_common_ptr> (info));
    }

    void countScan (j_common_ptr common)
    {
        auto* info = reinterpret_cast<j_decompress_ptr> (common);
        auto* count = reinterpret_cast<JpegScanCount*> (info->progress);

        // A new scan's sizes are set by its first row.
        if (info->input_scan_number != count->scans)
            countNewScan (info, *count);

        if (count->watch->mustLeave())
            leaveDecoding (common);
    }

    // What reading the JPEG costs at the output size libjpeg has worked
    // out: its scans as surveyed, then the inverse transform of every block
    // at that size and the pixels put out. While the scans are read the
    // file and the coefficients are held, then the coefficients and the
    // picture, whose pixels are written in three bytes each.
    void estimateJpegCost (const JpegSurvey::Survey& survey, const jpeg_decompress_struct& info, size_t fileBytes,
                           bool cmyk, Work& work)
    {
        const auto pixels = (juce::int64) info.output_width * info.output_height;
        const auto pictureBytes = pixels * 3;
        const auto coefficients = survey.coefficientBytes();
        const auto file = (juce::int64) fileBytes;
        const auto eighths = (size_t) juce::jlimit (1, 8, (int) info.scale_num);

        work.estimatedBytes = survey.keepsAllCoefficients ? coefficients + std::max (file, pictureBytes) : file + pictureBytes;
        work.estimatedNanoseconds = survey.readingNanoseconds
                                  + survey.blocksPerPass() * jpegOutputPerBlock[eighths]
                                  + pixels * (jpegOutputPerPixel + (cmyk ? cmykPerPixel : 0))
                                  + (file + coefficients + pictureBytes) * nanosecondsPerNewByte;
    }

    bool withinBudget (const Work& work, juce::int64 mostBytes)
    {
        return work.estimatedNanoseconds <= mostNanoseconds && work.estimatedBytes <= mostBytes;
    }

    // The picture at full size when it fits the frame and the budget, else
    // at the largest eighth of it that does (libjpeg scales in its inverse
    // transform, which also costs less at 4/8, 2/8 and 1/8); false when not
    // even an eighth does.
    bool chooseOutputSize (jpeg_decompress_struct& info, const JpegSurvey::Survey& survey, size_t fileBytes,
                           bool cmyk, juce::int64 mostBytes, Work& work)
    {
        for (unsigned int eighths = 8; eighths > 0; --eighths)
        {
            info.scale_num = eighths;
            info.scale_denom = 8;
            jpeg_calc_output_dimensions (&info);

            if (! sizeAllowed (info.output_width, info.output_height))
                continue;

            estimateJpegCost (survey, info, fileBytes, cmyk, work);
            if (withinBudget (work, mostBytes))
                return true;
        }
        return false;
    }

    // libjpeg-turbo gives a CMYK picture only as CMYK (and turns YCCK into
    // it). Adobe's programs write the inks inverted, 255 for none, and mark
    // the file so; others write them as they are.
    void cmykToBgr (const JSAMPLE* cmyk, juce::uint8* bgr, JDIMENSION width, bool inverted)
    {
        for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3)
        {
            const int k = inverted ? cmyk[3] : 255 - cmyk[3];
            for (int c = 0; c < 3; ++c)
            {
                const int ink = inverted ? cmyk[c] : 255 - cmyk[c];
                bgr[2 - c] = (juce::uint8) ((ink * k + 127) / 255);
            }
        }
    }

    bool isCmyk (const jpeg_decompress_struct& info)
    {
        return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    }

    // No object with a destructor lives in this frame between setjmp and a
    // longjmp back to it: the picture and the file belong to the caller.
    // The file is let go of once libjpeg has read all of it, before the
    // picture is made.
    bool decodeJpegInto (juce::MemoryBlock& file, const JpegSurvey::Survey& survey, juce::int64 mostBytes,
                         juce::Image& picture, JpegScanCount& scanCount, Work& work)
    {
        jpeg_decompress_struct info {};
        JpegErrors errors {};
        info.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = leaveDecoding;
        errors.manager.output_message = stayQuiet;

        scanCount.monitor.progress_monitor = countScan;
        scanCount.survey = &survey;
        const auto fileBytes = file.getSize();

        // Before the create call: it allocates, and can fail.
        if (setjmp (errors.leave) != 0)
        {
            if (errors.manager.msg_code == JERR_OUT_OF_MEMORY)
                work.outOfMemory = true;
            jpeg_destroy_decompress (&info);
            return false;
        }

        jpeg_create_decompress (&info);
        info.progress = &scanCount.monitor;

        jpeg_mem_src (&info, static_cast<const unsigned char*> (file.getData()), (unsigned long) fileBytes);
        jpeg_read_header (&info, TRUE);

        // The header is read wherever the frame header lies in the file.
        const bool declaredSizeAllowed = info.image_width > 0 && info.image_height > 0
                                      && info.image_width <= (JDIMENSION) longestJpegSide
                                      && info.image_height <= (JDIMENSION) longestJpegSide
                                      && info.image_width == (JDIMENSION) survey.width
                                      && info.image_height == (JDIMENSION) survey.height;

        const bool cmyk = isCmyk (info);
        info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;

        if (! declaredSizeAllowed || ! chooseOutputSize (info, survey, fileBytes, cmyk, mostBytes, work))
        {
            jpeg_destroy_decompress (&info);
            return false;
        }

        // The bound on memory: libjpeg refuses to keep more than the budget
        // leaves beside the file or the picture, whichever is held with its
        // own memory, whatever the estimate said.
        const auto pictureBytes = (juce::int64) info.output_width * info.output_height * 3;
        info.mem->max_memory_to_use = (long) (mostBytes - std::max ((juce::int64) fileBytes, pictureBytes));

        jpeg_start_decompress (&info);

        // A picture in several scans has been read whole by now.
        if (jpeg_input_complete (&info))
            file.reset();

        picture = juce::Image (juce::Image::RGB, (int) info.output_width, (int) info.output_height, false,
                               juce::SoftwareImageType());
        const auto rows = rowsOf (picture);
        if (rows.first == nullptr)
        {
            work.outOfMemory = true;
            jpeg_destroy_decompress (&info);
            return false;
        }

        // Freed with the rest of libjpeg's memory, also when it leaves.
        JSAMPARRAY inks = cmyk ? (*info.mem->alloc_sarray) (reinterpret_cast<j_common_ptr> (&info), JPOOL_IMAGE,
                                                            info.output_width * 4, 1)
                               : nullptr;

        while (info.output_scanline < info.output_height)
        {
            auto* row = rows.first + (size_t) info.output_scanline * (size_t) rows.stride;
            if (inks != nullptr)
            {
                if (jpeg_read_scanlines (&info, inks, 1) == 1)
                    cmykToBgr (inks[0], row, info.output_width, info.saw_Adobe_marker);
            }
            else
            {
                jpeg_read_scanlines (&info, &row, 1);
            }
        }

        // Whatever follows the last row is not read.
        jpeg_destroy_decompress (&info);
        return true;
    }

    // Whether a JPEG may not be read at the largest size that fits the frame
    // within the usual budget: one in several scans whose coefficients,
    // with its file or such a picture, take more than it.
    bool needsLargeMemory (const JpegSurvey::Survey& survey, size_t fileBytes)
    {
        const auto largestPicture = mostPixels * 3;
        return survey.keepsAllCoefficients
            && survey.coefficientBytes() + std::max ((juce::int64) fileBytes, largestPicture) > mostDecodingBytes;
    }
}

juce::Image decodeJpeg (juce::MemoryBlock& file, Work& work, Watch& watch)
{
    // Refused before libjpeg starts when its markers make no picture it
    // could read.
    const auto survey = JpegSurvey::survey (static_cast<const juce::uint8*> (file.getData()), file.getSize());
    if (! survey.readable)
        return {};

    std::optional<LargeDecodingToken> large;
    if (needsLargeMemory (survey, file.getSize()))
    {
        // Beyond even that: refused before anything is decoded.
        if (survey.coefficientBytes() + (juce::int64) file.getSize() > mostLargeDecodingBytes)
            return {};

        large.emplace ([&watch] { return watch.mustLeave(); });
        if (! large->isHeld())
            return {};
    }
    work.heldLargeMemory = large.has_value();

    juce::Image picture;
    JpegScanCount scanCount;
    scanCount.watch = &watch;
    const auto mostBytes = large.has_value() ? mostLargeDecodingBytes : mostDecodingBytes;
    const bool decoded = decodeJpegInto (file, survey, mostBytes, picture, scanCount, work);
    work.jpegScans = scanCount.scans;
    work.jpegScanBlocks = scanCount.blocks;
    return decoded ? picture : juce::Image();
}
}

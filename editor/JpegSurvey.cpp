/*
 * Walks a JPEG file's markers without decoding any coded data, to learn its frame and components
 * and to price reading it before libjpeg starts. survey reads the single frame header into the
 * Survey. For each start-of-scan header it counts the blocks the scan covers, skips the coded data
 * to the next marker and adds a cost from the Cost figures; every other segment is only counted.
 * The first scan decides whether all coefficients must be kept, which coefficientBytes turns into
 * bytes through blocksPerPass. Any structure it cannot accept gives a default Survey.
 */
#include "JpegSurvey.h"

#include <algorithm>
#include <cstring>

namespace JpegSurvey
{
namespace
{
    constexpr size_t blockBytes = 64 * sizeof (short); // a block of coefficients as libjpeg keeps it
    constexpr int mostBlocksInUnit = 10;               // libjpeg's limit for an interleaved scan

    // Lengths and sizes in JPEG segments are stored high byte first.
    int bigEndian16 (const juce::uint8* p) { return p[0] << 8 | p[1]; }

    // Positive operands only: 17 over 8 gives 3.
    juce::int64 divideRoundingUp (juce::int64 a, juce::int64 b) { return (a + b - 1) / b; }
    juce::int64 roundUp (juce::int64 a, juce::int64 b) { return divideRoundingUp (a, b) * b; }

    // Starts at 1, so with no components the divisors below stay at 8, not 0.
    int largestH (const Survey& s)
    {
        int h = 1;
        for (int i = 0; i < s.componentCount; ++i)
            h = std::max (h, s.components[(size_t) i].h);
        return h;
    }

    int largestV (const Survey& s)
    {
        int v = 1;
        for (int i = 0; i < s.componentCount; ++i)
            v = std::max (v, s.components[(size_t) i].v);
        return v;
    }

    // A colour's size in blocks, as libjpeg works it out.
    juce::int64 widthInBlocks (const Survey& s, const Component& c)
    {
        // The component's share of the width, rounded up to whole 8-pixel blocks. A width of 100
        // with h 1 and a largest h of 2 gives ceil(100 / 16), which is 7 blocks.
        return divideRoundingUp ((juce::int64) s.width * c.h, (juce::int64) largestH (s) * 8);
    }

    juce::int64 heightInBlocks (const Survey& s, const Component& c)
    {
        return divideRoundingUp ((juce::int64) s.height * c.v, (juce::int64) largestV (s) * 8);
    }

    bool isFrameWeRead (int marker)
    {
        // Baseline, extended and progressive, each Huffman- or
        // arithmetic-coded; libjpeg reads no lossless or hierarchical frame.
        return marker == 0xc0 || marker == 0xc1 || marker == 0xc2 || marker == 0xc9 || marker == 0xca;
    }

    // Reached only after isFrameWeRead, so it catches the remaining start-of-frame codes. 0xc4,
    // 0xc8 and 0xcc lie in that range but are not frames.
    bool isOtherFrame (int marker)
    {
        return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    }

    bool readFrame (Survey& s, int marker, const juce::uint8* p, int length)
    {
        // The body starts with the sample precision, then height at bytes 1–2, width at 3–4, the
        // component count at 5, and three bytes per component from 6.
        if (length < 6)
            return false;

        s.height = bigEndian16 (p + 1);
        s.width = bigEndian16 (p + 3);
        s.componentCount = p[5];
        s.progressive = marker == 0xc2 || marker == 0xca;
        s.arithmetic = marker >= 0xc9;

        if (s.width == 0 || s.height == 0 || s.componentCount < 1 || s.componentCount > (int) s.components.size()
            || length < 6 + 3 * s.componentCount)
            return false;

        for (int i = 0; i < s.componentCount; ++i)
        {
            auto& c = s.components[(size_t) i];
            c.id = p[6 + 3 * i];
            // Each sampling byte holds h in its high nibble and v in its low one, and both must be
            // 1 to 4.
            c.h = p[7 + 3 * i] >> 4;
            c.v = p[7 + 3 * i] & 15;
            if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4)
                return false;
        }
        return true;
    }

    struct ScanHeader
    {
        juce::int64 blocks = 0;
        int components = 0;
        int band = 64; // coefficients of each block the scan codes
        bool averages = false, refinement = false;
    };

    bool readScanHeader (const Survey& s, const juce::uint8* p, int length, ScanHeader& scan)
    {
        if (length < 1)
            return false;

        // The body holds a count, two bytes per component (identifier and table selectors), then
        // three bytes: spectral start, spectral end and successive approximation.
        scan.components = p[0];
        if (scan.components < 1 || scan.components > s.componentCount || length < 1 + 2 * scan.components + 3)
            return false;

        juce::int64 blocksInUnit = 0;
        for (int i = 0; i < scan.components; ++i)
        {
            const auto id = p[1 + 2 * i];
            const auto* c = std::find_if (s.components.begin(), s.components.begin() + s.componentCount,
                                          [id] (const Component& each) { return each.id == id; });
            if (c == s.components.begin() + s.componentCount)
                return false;

            // A single-component scan is not interleaved and covers just that component's own
            // blocks.
            if (scan.components == 1)
                scan.blocks = widthInBlocks (s, *c) * heightInBlocks (s, *c);
            blocksInUnit += c->h * c->v;
        }

        if (scan.components > 1)
        {
            if (blocksInUnit > mostBlocksInUnit)
                return false;
            // An interleaved scan covers whole units across and down times the blocks in each
            // unit. A 100×100 frame with luma 2×2 and two 1×1 chroma components gives 7 × 7 units
            // of 6 blocks, which is 294.
            scan.blocks = divideRoundingUp (s.width, largestH (s) * 8) * divideRoundingUp (s.height, largestV (s) * 8)
                        * blocksInUnit;
        }

        const auto* spectral = p + 1 + 2 * scan.components;
        // The end is capped at 63, and the band is at least one coefficient even if the end lies
        // before the start.
        const int first = spectral[0], last = std::min<int> (spectral[1], 63);
        // In a progressive scan, a band starting at 0 carries the averages. A non-zero high nibble
        // of the approximation byte marks a refinement pass.
        scan.averages = s.progressive && first == 0;
        scan.refinement = s.progressive && (spectral[2] >> 4) != 0;
        scan.band = s.progressive ? std::max (1, last - first + 1) : 64;
        return true;
    }

    // Past a scan's coded data: to the first marker in it that is no
    // restart marker. Gives where that marker's 0xff lies (or the end).
    size_t skipCodedData (const juce::uint8* data, size_t size, size_t at, juce::int64& restarts)
    {
        // A 0xff followed by 0x00 is a stuffed data byte, and runs of 0xff are fill. Restart
        // markers are counted and passed over; any other marker ends the scan.
        while (at < size)
        {
            const auto* ff = static_cast<const juce::uint8*> (std::memchr (data + at, 0xff, size - at));
            if (ff == nullptr)
                return size;

            const auto marker = (size_t) (ff - data);
            auto code = marker + 1;
            while (code < size && data[code] == 0xff)
                ++code;
            if (code == size)
                return size;

            if (data[code] != 0 && (data[code] < 0xd0 || data[code] > 0xd7))
                return marker;

            if (data[code] != 0)
                ++restarts;
            at = code + 1;
        }
        return size;
    }

    juce::int64 scanNanoseconds (const Survey& s, const ScanHeader& scan, juce::int64 codedBytes, juce::int64 restarts)
    {
        juce::int64 work = Cost::perScan + restarts * Cost::perRestart;

        // An arithmetic-coded scan is priced by the coefficients it codes, whatever its byte
        // count. The other kinds are priced by blocks plus coded bytes.
        if (s.arithmetic)
            work += scan.blocks * scan.band * Cost::arithmeticPerCoefficient;
        else if (! s.progressive)
            work += scan.blocks * Cost::sequentialPerBlock + codedBytes * Cost::sequentialPerByte;
        else if (scan.averages)
            work += scan.blocks * Cost::averagesPerBlock + codedBytes * Cost::averagesPerByte;
        else if (! scan.refinement)
            work += scan.blocks * Cost::detailPerBlock + codedBytes * Cost::detailPerByte;
        else
            work += scan.blocks * scan.band * Cost::refinementPerCoefficient + codedBytes * Cost::refinementPerByte;

        return work;
    }
}

juce::int64 Survey::blocksPerPass() const
{
    juce::int64 blocks = 0;
    for (int i = 0; i < componentCount; ++i)
    {
        const auto& c = components[(size_t) i];
        // Each component is padded to a whole number of its sampling factors in each direction
        // before its blocks are counted.
        blocks += roundUp (widthInBlocks (*this, c), c.h) * roundUp (heightInBlocks (*this, c), c.v);
    }
    return blocks;
}

juce::int64 Survey::coefficientBytes() const
{
    // Zero when the decoder can stream the coefficients instead of keeping them all.
    return keepsAllCoefficients ? blocksPerPass() * (juce::int64) blockBytes : 0;
}

Survey survey (const juce::uint8* data, size_t size)
{
    Survey s;
    bool frameRead = false;
    juce::int64 segments = 0;
    // The file's first two bytes are not examined. A file shorter than that skips the loop and
    // comes out unreadable.
    size_t at = 2; // past the start of image

    while (at < size)
    {
        // libjpeg passes over anything before a marker's 0xff, and over 0xff fill bytes.
        const auto* ff = static_cast<const juce::uint8*> (std::memchr (data + at, 0xff, size - at));
        if (ff == nullptr)
            break;
        at = (size_t) (ff - data);
        while (at < size && data[at] == 0xff)
            ++at;
        if (at == size)
            break;

        const int marker = data[at++];
        if (marker == 0xd9) // end of image
            break;
        // These markers carry no length and no segment body.
        if (marker == 0 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // no segment follows
        if (marker == 0xd8)
            return {}; // a second start of image

        // A segment that runs past the end stops the walk, keeping the scans found so far, as
        // libjpeg would meet the end of the file there.
        if (size - at < 2)
            break;
        const int length = bigEndian16 (data + at);
        if (length < 2 || (size_t) length > size - at)
            break; // libjpeg would run into the end of the file here: no more scans
        const auto* body = data + at + 2;
        const int bodyLength = length - 2;
        // The length counts its own two bytes, so this steps past the whole segment.
        at += (size_t) length;

        if (isFrameWeRead (marker))
        {
            // A second frame header makes the whole file unacceptable.
            if (frameRead || ! readFrame (s, marker, body, bodyLength))
                return {};
            frameRead = true;
        }
        else if (isOtherFrame (marker))
        {
            return {};
        }
        else if (marker == 0xda)
        {
            ScanHeader scan;
            if (! frameRead || ! readScanHeader (s, body, bodyLength, scan))
                return {};

            // Once mostScans scans have been counted, another one makes the whole file
            // unacceptable.
            if (s.scans == mostScans)
                return {};
            // When the first scan is progressive or leaves out some components, the decoder must
            // keep every coefficient until the last scan.
            if (s.scans == 0)
                s.keepsAllCoefficients = s.progressive || scan.components < s.componentCount;

            juce::int64 restarts = 0;
            const auto end = skipCodedData (data, size, at, restarts);
            // The coded data runs from just after the scan header to the marker that ends it.
            s.readingNanoseconds += scanNanoseconds (s, scan, (juce::int64) (end - at), restarts);
            s.scanBlocks += scan.blocks;
            ++s.scans;
            at = end;
        }
        else
        {
            ++segments;
        }
    }

    // Readable needs a frame header and at least one scan, even one whose coded data runs to the
    // end of the file.
    s.readable = frameRead && s.scans > 0;
    // Every other segment and every byte of the file adds a fixed cost, whether or not it belongs
    // to a scan.
    s.readingNanoseconds += segments * Cost::perSegment + (juce::int64) size * Cost::perFileByte;
    return s;
}
}

#pragma once

#include <JuceHeader.h>

#include <array>

// What a JPEG file asks of libjpeg, read from its markers alone before any
// of it is decoded, so that a picture too costly to show is refused at once
// rather than after most of the work. The markers are walked as libjpeg
// walks them; the coded data of each scan is only skipped over, to find the
// next marker, and its bytes counted.
namespace JpegSurvey
{
    struct Component
    {
        int id = 0;
        int h = 1, v = 1; // sampling factors
    };

    // What libjpeg does for each kind of work, in nanoseconds (the figures
    // of the `pictures` benchmark, rounded up). Each is its cost in the
    // worst case: dense coded data, every coefficient at its largest.
    namespace Cost
    {
        constexpr juce::int64 perScan = 800;      // scan header, tables derived, passes set up
        constexpr juce::int64 perSegment = 300;     // any other marker segment (tables, texts)
        constexpr juce::int64 perRestart = 150;     // a restart marker in the coded data
        constexpr juce::int64 perFileByte = 1;      // looking for markers

        constexpr juce::int64 sequentialPerBlock = 10;
        constexpr juce::int64 sequentialPerByte = 12;
        constexpr juce::int64 averagesPerBlock = 20;     // a progressive scan of the blocks' averages
        constexpr juce::int64 averagesPerByte = 60;
        constexpr juce::int64 detailPerBlock = 12;       // a progressive scan's first pass over detail
        constexpr juce::int64 detailPerByte = 16;
        constexpr juce::int64 refinementPerCoefficient = 1; // each coefficient of each block the scan refines
        constexpr juce::int64 refinementPerByte = 50;
        // An arithmetic-coded coefficient may take some 30 binary decisions
        // and almost no bytes, so each one of the scan's band is counted at
        // that.
        constexpr juce::int64 arithmeticPerCoefficient = 110;
    }

    // No encoder writes more than a few dozen scans; a file of thousands is
    // made to hold up its reader, and each costs libjpeg set-up work
    // however little it holds.
    constexpr int mostScans = 1000;

    struct Survey
    {
        bool readable = false; // markers libjpeg can start on: a frame it decodes, then at most mostScans scans
        int width = 0, height = 0;
        bool progressive = false, arithmetic = false;
        std::array<Component, 4> components {};
        int componentCount = 0;
        bool keepsAllCoefficients = false; // several scans: the whole picture's coefficients are held

        int scans = 0;
        juce::int64 scanBlocks = 0;        // the blocks of all scans
        juce::int64 readingNanoseconds = 0; // reading every marker and scan, before any output

        juce::int64 blocksPerPass() const;       // one block of each colour over the frame
        juce::int64 coefficientBytes() const;    // as libjpeg keeps them when it keeps them all
    };

    Survey survey (const juce::uint8* data, size_t size);
}

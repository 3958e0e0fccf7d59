// Images for the toolset tests, made through the image module by name.
#pragma once
#include "support/TestImages.h"
#include "toolset/ModuleServices.h"
#include "image/RunLine.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ToolsetTest {

using BObj::BYTE;
using BObj::CPtr;
using BObj::DWORD;

// In a call such as Services()->CreateGrayImage(...) the returned pointer lives until the end of
// the full expression, long enough for the call.
inline CPtr<Image::IImageServices> Services()
{
    CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    return services;
}

using CRuns = std::vector<std::pair<int, int>>;

// Packs runs into one encoded line. They are taken as given, without sorting or merging, so
// callers list them in ascending order. No runs give a line of just the terminator.
inline std::vector<DWORD> Line(const CRuns& runs)
{
    std::vector<DWORD> words;
    for(const auto& [s, e] : runs) {
        words.push_back(Image::MakeRunWord(s, e));
    }
    words.push_back(Image::RLETerminator);
    return words;
}

// Decodes a single line. The words must contain a terminator, since nothing else ends the loop.
inline CRuns RunsOf(const DWORD* words)
{
    CRuns runs;
    for(; *words != Image::RLETerminator; ++words) {
        runs.emplace_back(Image::RunStart(*words), Image::RunEnd(*words));
    }
    return runs;
}

using TestSupport::MakeBlackWhiteImage;

inline std::vector<std::string> RowsOf(Image::IImage& image)
{
    const CPtr<Image::IImageInfo> info = image.GetInfo();
    CPtr<Image::IRLEImageReader> reader;
    Image::GetRLEImageReader(&image, reader);
    std::vector<std::string> rows;
    for(int y = 0; y < info->GetHeight(); ++y) {
        std::string row(static_cast<std::size_t>(info->GetWidth()), '.');
        for(const auto& [s, e] : RunsOf(reader->GetLine(y))) {
            // The end is exclusive: the run {2, 4} in a row of 4 gives "..##". Runs must lie
            // within the width, because std::fill does not check it.
            std::fill(row.begin() + s, row.begin() + e, '#');
        }
        reader->ReleaseLine(y);
        rows.push_back(row);
    }
    return rows;
}

using TestSupport::MakeGrayImage;

inline std::vector<BYTE> GrayPixels(Image::IImage& image)
{
    const CPtr<Image::IImageInfo> info = image.GetInfo();
    const CPtr<Image::IGrayImageReader> reader = BObj::CheckedCast<Image::IGrayImageReader>(image.GetReader());
    std::vector<BYTE> bytes;
    for(int y = 0; y < info->GetHeight(); ++y) {
        const BYTE* line = reader->GetLine(y);
        // Takes exactly the width from each line, so the rows follow each other without gaps.
        bytes.insert(bytes.end(), line, line + info->GetWidth());
        reader->ReleaseLine(y);
    }
    return bytes;
}

} // namespace ToolsetTest

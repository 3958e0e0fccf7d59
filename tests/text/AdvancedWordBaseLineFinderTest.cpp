// The word base-line finder's angle scan and letter profiles on letters one
// pixel high, whose boundary pixels all lie on the centre row.
#include "text/AdvancedWordBaseLineFinder.h"
#include "toolset/ImageHelpers.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numeric>

namespace {

using BObj::CPtr;
using Image::CTextLetter;
using Image::CTextWordFragment;

CPtr<CTextLetter> Bar(int left, int width, int row)
{
    CPtr<CTextLetter> letter(
        new CTextLetter(Image::CreateRectRegion(BObj::CRect(left, row, left + width, row + 1)), 1));
    Image::CompleteTextLetter(*letter);
    return letter;
}

// Every pixel of the bar, its direction pointing up (into a letter below it).
BObj::CArray<Image::CLetterBoundaryRecord> BarBoundary(int left, int width, int row)
{
    BObj::CArray<Image::CLetterBoundaryRecord> records;
    for(int x = left; x < left + width; ++x) {
        records.Add(Image::CLetterBoundaryRecord{BObj::CPoint(x, row), 0.0, -1.0});
    }
    return records;
}

TEST(AdvancedWordBaseLineFinder, FlatLettersScanThreeDegreesEachWay)
{
    const CPtr<CTextWordFragment> fragment(new CTextWordFragment);
    fragment->Letters.Add(Bar(10, 10, 20));
    fragment->Letters.Add(Bar(30, 10, 20));
    const CPtr<Image::CLettersBoundariesCache> boundaries(new Image::CLettersBoundariesCache);
    boundaries->SetBoundaries(fragment->Letters[0], BarBoundary(10, 10, 20));
    boundaries->SetBoundaries(fragment->Letters[1], BarBoundary(30, 10, 20));
    const CPtr<Image::CLettersProfilesCache> profiles(new Image::CLettersProfilesCache);

    Image::CAdvancedWordBaseLineFinder finder;
    finder.FindBaseLines(fragment, boundaries, profiles);
    EXPECT_EQ(finder.GetCentre(), CFPoint(24.5, 20));
    EXPECT_NEAR(finder.GetMainLine().a, 0.0, 1e-12);
    EXPECT_EQ(finder.GetMainLine().b, 1.0);

    // No span across the line: the range is clamped to 3°, seven trial
    // angles from -3° to 3°, each with its own profile.
    const CTextLetter* letter = fragment->Letters[0].Ptr();
    for(const int orientation : {177, 178, 179, 0, 1, 2, 3}) {
        EXPECT_TRUE(profiles->HasProfile(letter, orientation)) << orientation;
    }
    EXPECT_FALSE(profiles->HasProfile(letter, 4));
    EXPECT_FALSE(profiles->HasProfile(letter, 176));

    // Across the horizontal: no extent, every record in the bin round(R / 1.5)
    // with R = sqrt(10² + 1²), in the lower profile (its direction points up).
    const CPtr<Image::CLetterProfileAtGivenDirection> level = profiles->GetProfile(letter, 0);
    EXPECT_NEAR(level->NearExtent, 0.0, 1e-12);
    EXPECT_NEAR(level->FarExtent, 0.0, 1e-12);
    EXPECT_EQ(level->BoundaryPixelCount, 10.0);
    const BObj::CArray<double>& lower = level->LowerProfile.GetValues();
    EXPECT_EQ(lower[7], 10.0);
    EXPECT_EQ(std::accumulate(lower.begin(), lower.end(), 0.0), 10.0);
    const BObj::CArray<double>& upper = level->UpperProfile.GetValues();
    EXPECT_EQ(std::accumulate(upper.begin(), upper.end(), 0.0), 0.0);
    EXPECT_NEAR(level->LowerProfile.GetMinArgument(), -std::sqrt(101.0), 1e-12);

    // All four lines are parallel pairs near the bars' row.
    for(const Zentrope::CLine2D& line :
        {finder.GetBaseLine(), finder.GetDescenderLine(), finder.GetMeanLine(), finder.GetAscenderLine()}) {
        EXPECT_TRUE(line.IsNormalized());
        EXPECT_NEAR(-(line.a * 24.5 + line.c) / line.b, 20.0, 3.0);
    }
}

TEST(AdvancedWordBaseLineFinder, BrokenPreconditionsFail)
{
    const CPtr<CTextWordFragment> one(new CTextWordFragment);
    one->Letters.Add(Bar(0, 5, 0));
    Image::CAdvancedWordBaseLineFinder finder;
    EXPECT_THROW(finder.FindMainLine(one), BObj::CInternalError);
    EXPECT_THROW(finder.FindMainLine(nullptr), BObj::CInternalError);

    const CPtr<CTextWordFragment> two(new CTextWordFragment);
    two->Letters.Add(Bar(0, 5, 0));
    two->Letters.Add(CPtr<CTextLetter>(new CTextLetter(Image::CreateRectRegion(BObj::CRect(9, 0, 12, 1)), 1)));
    // The second letter is not completed.
    EXPECT_THROW(finder.FindMainLine(two), BObj::CInternalError);
    Image::CompleteTextLetter(*two->Letters[1]);
    finder.FindMainLine(two);
    // No boundaries cache, and one without the letters.
    EXPECT_THROW(finder.FindBaseLines(two, nullptr, nullptr), BObj::CInternalError);
    const CPtr<Image::CLettersBoundariesCache> empty(new Image::CLettersBoundariesCache);
    EXPECT_THROW(finder.FindBaseLines(two, empty, nullptr), BObj::CInternalError);
}

} // namespace

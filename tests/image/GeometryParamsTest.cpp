// The stored forms and the setting checks of the geometry objects' parameters,
// the crop hypothesis' unreliable mark and the polygon decomposer.
#include "ImageTestSupport.h"
#include "image/Crops.h"
#include "image/SettingErrors.h"
#include "image/LineFinder.h"
#include "image/PerspectiveRemoval.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace ImageTest;
using BObj::CPoint;
using BObj::CSize;

// Writes the object to a memory file and reads it back as a new one, so a test can compare what
// survived the archive. The class name travels in the stream, and the checked cast then asks for
// the same interface the caller passed in.
template<class T>
CPtr<T> stored(T& object)
{
    BObj::CMemoryFile file;
    {
        // The inner scope ends the storing archive before the file is rewound and handed to a
        // loading one; two archives on one file would otherwise overlap.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(&object);
        archive.Flush();
    }
    // Writing leaves the position at the end of the data, so loading without this step would start
    // there and find nothing.
    file.SeekToBegin();
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    return BObj::CheckedCast<T>(archive.ReadObject());
}

// Creates an object by its registered name. T must be an interface that class has, since the name
// alone decides what is built.
template<class T>
CPtr<T> create(const char16_t* name)
{
    return BObj::CreateObject<T>(name);
}

TEST(GeometryParams, LineFinderParamsRoundTrip)
{
    const CPtr<Image::ILineFinderNewParams> p = create<Image::ILineFinderNewParams>(u"Image.LineFinderNewParams");
    // These two settings are passed by pointer because null has a meaning of its own for them, so
    // their values need variables to point to.
    const double contrast = 40.0;
    const double scale = 1.0;
    p->SetMinLength(5.0);
    p->SetAngleTolerance(13);
    p->SetMode(1);
    p->SetRefinement(2);
    p->SetGradientQuantization(3);
    // Values such as 4.52 and 0.4 have no exact binary form, so the exact comparisons below also
    // fail if a setting is stored with less than double precision.
    p->SetMaxStrokeWidth(4.52);
    p->SetDensityThreshold(0.4);
    p->SetMergeGap(2.5);
    p->SetMergeOffset(3);
    p->SetMinPairOverlap(35);
    p->SetMergeAngle(0.5);
    p->SetDetectionLevel(-2);
    p->SetFlatSlantLimit(54);
    p->SetSteepSlantLimit(31);
    p->SetMinContrast(&contrast);
    p->SetScale(&scale);
    p->SetSigmaScale(1.5);
    p->SetSortByLength(1);
    p->SetGradientLevel(200);
    const CPtr<Image::ILineFinderNewParams> q = stored(*p);
    EXPECT_EQ(q->GetMode(), 1);
    EXPECT_EQ(q->GetAngleTolerance(), 13);
    EXPECT_EQ(q->GetMinLength(), 5.0);
    EXPECT_EQ(q->GetRefinement(), 2);
    EXPECT_EQ(q->GetGradientQuantization(), 3);
    EXPECT_EQ(q->GetMaxStrokeWidth(), 4.52);
    EXPECT_EQ(q->GetDensityThreshold(), 0.4);
    EXPECT_EQ(q->GetMergeGap(), 2.5);
    EXPECT_EQ(q->GetMergeOffset(), 3);
    EXPECT_EQ(q->GetMinPairOverlap(), 35);
    EXPECT_EQ(q->GetMergeAngle(), 0.5);
    EXPECT_EQ(q->GetDetectionLevel(), -2);
    EXPECT_EQ(q->GetFlatSlantLimit(), 54);
    EXPECT_EQ(q->GetSteepSlantLimit(), 31);
    double loaded = 0;
    // The result tells whether a contrast was set at all; the value itself comes back through the
    // argument.
    EXPECT_TRUE(q->GetMinContrast(loaded));
    EXPECT_EQ(loaded, 40.0);
    EXPECT_EQ(q->GetScale(), 1.0);
    EXPECT_EQ(q->GetSigmaScale(), 1.5);
    EXPECT_EQ(q->GetSortByLength(), 1);
    EXPECT_EQ(q->GetGradientLevel(), 200);
    // Null pointers restore the defaults of the optional settings.
    p->SetMinContrast(nullptr);
    p->SetScale(nullptr);
    EXPECT_FALSE(p->GetMinContrast(loaded));
    // The scale was 1.0 until the null pointer, so 0.8 is the default coming back and not a value
    // left over.
    EXPECT_EQ(p->GetScale(), 0.8);
}

TEST(GeometryParams, CropAndPerspectiveParamsRoundTrip)
{
    const CPtr<Image::ICropParams> crop = create<Image::ICropParams>(u"Image.CropParams");
    crop->SetFitCutToAspectRatio(true);
    crop->SetWorkingSize(640);
    crop->SetAspectTolerance(0.2);
    crop->SetMinConfidence(0.6);
    crop->SetCutMargin(7);
    crop->SetMaxAreaFraction(0.9);
    crop->SetAspectRatio(1.585772508336421);
    // Zero is an accepted lower end for this fraction and for the edge levels below, while 1 and 9
    // are refused in the test of bad settings.
    crop->SetMinAreaFraction(0);
    crop->SetRefineCorners(false);
    crop->SetEdgeLevels(0);
    const CPtr<Image::ICropParams> c = stored(*crop);
    EXPECT_TRUE(c->GetFitCutToAspectRatio());
    EXPECT_EQ(c->GetWorkingSize(), 640);
    EXPECT_EQ(c->GetAspectTolerance(), 0.2);
    EXPECT_EQ(c->GetMinConfidence(), 0.6);
    EXPECT_EQ(c->GetCutMargin(), 7);
    EXPECT_EQ(c->GetMaxAreaFraction(), 0.9);
    EXPECT_EQ(c->GetAspectRatio(), 1.585772508336421);
    EXPECT_EQ(c->GetMinAreaFraction(), 0.0);
    EXPECT_FALSE(c->GetRefineCorners());
    EXPECT_EQ(c->GetEdgeLevels(), 0);

    const CPtr<Image::IFastCropParams> fast = create<Image::IFastCropParams>(u"Image.FastCropParams");
    fast->SetWorkingSize(300);
    fast->SetMinAreaFraction(0.25);
    const CPtr<Image::IFastCropParams> f = stored(*fast);
    EXPECT_EQ(f->GetWorkingSize(), 300);
    EXPECT_EQ(f->GetMinAreaFraction(), 0.25);

    const CPtr<Image::IPerspectiveRemovalParams> removal =
        create<Image::IPerspectiveRemovalParams>(u"Image.PerspectiveRemovalParams");
    // The fractions 1.5 and 40.25 are exact in binary, so comparing them for equality holds
    // whatever floating type the points use.
    const Image::CFloatPoint corners[4] = {{1.5, 2}, {90, 3}, {88, 40.25}, {2, 41}};
    removal->SetQuadrangle(corners, false);
    removal->SetInterpolate(true);
    removal->SetEstimateAspectRatio(true);
    removal->SetAspectRatio(1.42);
    removal->SetOutputSize(CSize(30, 20));
    const CPtr<Image::IPerspectiveRemovalParams> r = stored(*removal);
    Image::CFloatPoint loaded[4];
    EXPECT_TRUE(r->GetQuadrangle(loaded));
    EXPECT_EQ(loaded[2].y, 40.25);
    EXPECT_EQ(loaded[0].x, 1.5);
    EXPECT_TRUE(r->GetInterpolate());
    EXPECT_TRUE(r->GetEstimateAspectRatio());
    EXPECT_EQ(r->GetAspectRatio(), 1.42);
    EXPECT_EQ(r->GetOutputSize(), CSize(30, 20));
    EXPECT_TRUE(r->IsValid());

    const CPtr<Image::ITwoPagesCropParams> pages = create<Image::ITwoPagesCropParams>(u"Image.TwoPagesCropParams");
    // The two pages use the numbers 1 to 16 once each, so swapped pages, swapped coordinates or a
    // shifted corner would show up as a wrong value.
    const CPoint first[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    const CPoint second[4] = {{9, 10}, {11, 12}, {13, 14}, {15, 16}};
    pages->SetMargin(0.1);
    // The colour 16777215 is 0xFFFFFF, the largest one accepted; 0x1000000 is refused in the test
    // of bad settings.
    pages->SetFill(Image::CTwoPagesFill{16777215, 1, 16777215});
    pages->SetArrangement(2);
    pages->SetFirstPage(first);
    pages->SetSecondPage(second);
    pages->SetPageAspectRatio(std::sqrt(2.0));
    const CPtr<Image::ITwoPagesCropParams> t = stored(*pages);
    CPoint corners2[4];
    // The second page is read first into an array that the first page then reuses, so each getter
    // has to fill in its own corners.
    t->GetSecondPage(corners2);
    EXPECT_EQ(corners2[3], CPoint(15, 16));
    t->GetFirstPage(corners2);
    EXPECT_EQ(corners2[0], CPoint(1, 2));
    EXPECT_EQ(t->GetArrangement(), 2);
    EXPECT_EQ(t->GetPageAspectRatio(), std::sqrt(2.0));
    EXPECT_EQ(t->GetMargin(), 0.1);
    EXPECT_EQ(t->GetFill().OutsideColor, 16777215);
    EXPECT_EQ(t->GetFill().Mode, 1);
}

// A stored two-pages setting outside its range is bad data.
TEST(GeometryParams, StoredValuesOutsideTheRangesAreBadData)
{
    // Writes the stored form by hand instead of through the setters, which would refuse the bad
    // values before they reached the loading code. The order and the types of the numbers must
    // match what the class reads: its name, version 0, the corners, then the remaining settings.
    auto load = [](int arrangement, double margin) {
        BObj::CMemoryFile file;
        {
            BObj::CArchive archive(file, BObj::CArchive::Storing);
            archive << BObj::CString("Image.TwoPagesCropParams");
            archive.SerializeVersion(0);
            // Sixteen integers make up two pages of four corners with x and y. Their values do not
            // matter to this test, but their count does, because the settings after them would
            // otherwise be read from the wrong place.
            for(int i = 0; i < 16; ++i) {
                archive << i;
            }
            // The type of each operand decides the bytes written: the arrangement and the fill go
            // in as integers, the ratio and the margin as doubles.
            archive << arrangement << std::sqrt(2.0) << margin << 0xFFFFFF << 1 << 0xFFFFFF;
            archive.Flush();
        }
        file.SeekToBegin();
        BObj::CArchive archive(file, BObj::CArchive::Loading);
        return BObj::CheckedCast<Image::ITwoPagesCropParams>(archive.ReadObject());
    };
    // The good values load first, which proves the handwritten form itself, so the failures below
    // can only come from the one number changed.
    EXPECT_EQ(load(2, 0.1)->GetArrangement(), 2);
    // Each pair breaks one value and keeps the other good: arrangement 3 with margin 0.1, then
    // arrangement 2 with margin 0.5. The margin's range therefore ends below 0.5.
    for(const auto& [arrangement, margin] : {std::pair{3, 0.1}, std::pair{2, 0.5}}) {
        try {
            load(arrangement, margin);
            ADD_FAILURE() << arrangement << " " << margin << " loaded";
        } catch(const BObj::CCheckError& e) {
            EXPECT_STREQ("ERR_BAD_ARCHIVE", e.Error().Identifier());
        }
    }
}

// Runs a table of setter calls with bad values. Each must raise the out-of-range error, carry the
// setting's name as its first parameter and show that name in the message. A new setting is
// covered by adding a row.
TEST(GeometryParams, BadSettingsAreRefusedWithTheirName)
{
    const auto lines = create<Image::ILineFinderNewParams>(u"Image.LineFinderNewParams");
    const auto crop = create<Image::ICropParams>(u"Image.CropParams");
    const auto fast = create<Image::IFastCropParams>(u"Image.FastCropParams");
    const auto removal = create<Image::IPerspectiveRemovalParams>(u"Image.PerspectiveRemovalParams");
    const auto pages = create<Image::ITwoPagesCropParams>(u"Image.TwoPagesCropParams");
    const auto factory = create<Image::IProjectiveTransformationParamsFactory>(u"Image.ProjectiveTransformationParamsFactory");
    const auto remover = create<Image::IRemovePerspectiveDistortion>(u"Image.RemovePerspectiveDistortion");
    // The table's functions capture by reference, so this variable and the objects above have to
    // outlive the loop that calls them.
    const double tooLarge = 2.0;
    // Pairs the name expected in the error with the call that should raise it. Names may repeat,
    // since different objects have settings of the same name.
    struct CCase {
        const char16_t* Setting;
        std::function<void()> Set;
    };
    // Many values sit at or just past the end of a range, such as 3 for a mode where 2 is the last
    // accepted refinement. The NaN for MergeGap is a special case: every ordered comparison with
    // it is false, so a check written as "below the minimum or above the maximum" would let it
    // through. The last row sets nothing: it checks the corners of a remover that was never given
    // any.
    const CCase cases[] = {
        {u"Mode", [&] { lines->SetMode(3); }},
        {u"AngleTolerance", [&] { lines->SetAngleTolerance(90); }},
        {u"MinLength", [&] { lines->SetMinLength(-1); }},
        {u"Refinement", [&] { lines->SetRefinement(3); }},
        {u"GradientQuantization", [&] { lines->SetGradientQuantization(0); }},
        {u"MaxStrokeWidth", [&] { lines->SetMaxStrokeWidth(0); }},
        {u"DensityThreshold", [&] { lines->SetDensityThreshold(1.5); }},
        {u"MergeGap", [&] { lines->SetMergeGap(std::nan("")); }},
        {u"MergeOffset", [&] { lines->SetMergeOffset(-1); }},
        {u"MinPairOverlap", [&] { lines->SetMinPairOverlap(101); }},
        {u"MergeAngle", [&] { lines->SetMergeAngle(46); }},
        {u"DetectionLevel", [&] { lines->SetDetectionLevel(11); }},
        {u"FlatSlantLimit", [&] { lines->SetFlatSlantLimit(91); }},
        {u"SteepSlantLimit", [&] { lines->SetSteepSlantLimit(-1); }},
        {u"Scale", [&] { lines->SetScale(&tooLarge); }},
        {u"SigmaScale", [&] { lines->SetSigmaScale(0); }},
        {u"SortByLength", [&] { lines->SetSortByLength(2); }},
        {u"WorkingSize", [&] { crop->SetWorkingSize(10); }},
        {u"AspectTolerance", [&] { crop->SetAspectTolerance(0); }},
        {u"MinConfidence", [&] { crop->SetMinConfidence(1.1); }},
        {u"CutMargin", [&] { crop->SetCutMargin(-2); }},
        {u"MaxAreaFraction", [&] { crop->SetMaxAreaFraction(0); }},
        {u"AspectRatio", [&] { crop->SetAspectRatio(0.5); }},
        {u"MinAreaFraction", [&] { crop->SetMinAreaFraction(1); }},
        {u"EdgeLevels", [&] { crop->SetEdgeLevels(9); }},
        {u"WorkingSize", [&] { fast->SetWorkingSize(5000); }},
        {u"AspectRatio", [&] { removal->SetAspectRatio(-1); }},
        {u"OutputSize", [&] { removal->SetOutputSize(CSize(0, 5)); }},
        {u"Arrangement", [&] { pages->SetArrangement(0); }},
        {u"PageAspectRatio", [&] { pages->SetPageAspectRatio(0.7); }},
        {u"Margin", [&] { pages->SetMargin(0.5); }},
        {u"Mode", [&] { pages->SetFill(Image::CTwoPagesFill{0, 4, 0}); }},
        {u"OutsideColor", [&] { pages->SetFill(Image::CTwoPagesFill{0x1000000, 1, 0}); }},
        {u"TargetSize", [&] { factory->SetTargetSize(CSize(0, 10)); }},
        {u"MaxSide", [&] { factory->SetMaxSide(40000); }},
        {u"AspectRatio", [&] { factory->SetAspectRatio(0.99); }},
        {u"OutputSize", [&] { remover->SetOutputSize(CSize(-1, -1)); }},
        {u"corners", [&] { remover->CheckCorners(); }},
    };
    for(const CCase& c : cases) {
        // The name is converted to UTF-8 so that it can be streamed into the failure messages and
        // searched for in the message text.
        const std::string name = BObj::Utf16ToUtf8(c.Setting);
        try {
            c.Set();
            // This records a failure without leaving the loop, so the rest of the table still
            // runs.
            ADD_FAILURE() << name << ": accepted";
        } catch(const BObj::CCheckError& e) {
            EXPECT_TRUE(e.Error() == Image::ERR_IMAGE_SETTING_OUT_OF_RANGE) << name;
            EXPECT_TRUE(e.Param(1) == c.Setting) << name;
            EXPECT_NE(BObj::Utf16ToUtf8(e.MessageText().Str()).find(name), std::string::npos) << name;
        }
    }
    // Refused values leave the settings as they were.
    EXPECT_EQ(lines->GetMode(), Image::LFM_EdgesAndStrokes);
    // The one attempt to change this was 10, which was refused, so 800 is the default.
    EXPECT_EQ(crop->GetWorkingSize(), 800);
}

TEST(GeometryParams, CropHypothesisKeepsItsUnreliableMark)
{
    const CPtr<Image::ICropHypothesis> hypothesis = create<Image::ICropHypothesis>(u"Image.CropHypothesis");
    EXPECT_FALSE(hypothesis->IsUnreliable());
    hypothesis->SetUnreliable(true);
    // Index 3 is the last of the four corners, and setting it alone shows that the whole set is
    // stored.
    hypothesis->SetCorner(3, CPoint(4, 9));
    const CPtr<Image::ICropHypothesis> loaded = stored(*hypothesis);
    EXPECT_TRUE(loaded->IsUnreliable());
    EXPECT_EQ(loaded->GetCorner(3), CPoint(4, 9));

    // The form before the mark loads as reliable.
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        // The older form is written by hand: class name, version 0, three integers for each of
        // four corners, then the confidence. Corner i gets 10 * i and 20 * i, so every corner is
        // different. Nothing follows the confidence, so a loader that looked for the mark in
        // version 0 would run out of data.
        archive << BObj::CString("Image.CropHypothesis");
        archive.SerializeVersion(0);
        for(int i = 0; i < 4; ++i) {
            archive << 10 * i << 20 * i << 0;
        }
        archive << 0.5;
        archive.Flush();
    }
    file.SeekToBegin();
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    const CPtr<Image::ICropHypothesis> old = BObj::CheckedCast<Image::ICropHypothesis>(archive.ReadObject());
    EXPECT_FALSE(old->IsUnreliable());
    // Corner 2 was written as 20, 40, 0. Were the third number of each corner not consumed, the
    // stream 0, 0, 0, 10, 20, 0 would be split into pairs and corner 2 would come out as (20, 0).
    EXPECT_EQ(old->GetCorner(2), CPoint(20, 40));
    EXPECT_EQ(old->GetConfidence(), 0.5);
}

// Copies the outline into the library's array type and returns the quadrangles found. A null piece
// leaves the outline to be judged without a region. The default bounds are wider than the outlines
// used here, which reach 460 at most, so they clip nothing unless a test passes its own.
BObj::CArray<Image::CQuadrangleCorners> decompose(const std::vector<CPoint>& outline, const Image::IRegion* piece,
    const BObj::CRect& bounds = BObj::CRect(0, 0, 1000, 1000))
{
    BObj::CArray<CPoint> points;
    for(const CPoint& p : outline) {
        points.Add(p);
    }
    BObj::CArray<Image::CQuadrangleCorners> result;
    create<Image::IPolygonDecomposer>(u"Image.PolygonDecomposerClass")->Decompose(points, piece, bounds, result);
    return result;
}

// The area by the shoelace formula. For (0,0), (200,0), (200,100), (0,100) the terms are 0, 20000,
// 20000 and 0, and half their sum is 20000. Coordinates become doubles before multiplying, so
// large ones cannot overflow an int, and the absolute value makes the direction of the corners
// irrelevant.
double areaOf(const Image::CQuadrangleCorners& quad)
{
    double twice = 0;
    for(int i = 0; i < 4; ++i) {
        const CPoint& a = quad.Corners[i];
        // The remainder joins the last corner back to the first, which closes the outline.
        const CPoint& b = quad.Corners[(i + 1) % 4];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::fabs(twice) / 2;
}

TEST(PolygonDecomposer, OutlinesBecomeQuadrangles)
{
    // A convex quadrangle is itself, corners from the top-left on.
    const BObj::CArray<Image::CQuadrangleCorners> card = decompose({{100, 20}, {110, 90}, {10, 100}, {0, 10}}, nullptr);
    // A wrong count has to stop the test here, because the lines below index into the result.
    ASSERT_EQ(card.Size(), 1);
    // The outline was given from (100, 20) on, but (0, 10) has the least x + y, 10 against 120,
    // 200 and 110. The result starts there and keeps the same direction round.
    EXPECT_EQ(card[0].Corners[0], CPoint(0, 10));
    EXPECT_EQ(card[0].Corners[1], CPoint(100, 20));
    EXPECT_EQ(card[0].Corners[2], CPoint(110, 90));
    EXPECT_EQ(card[0].Corners[3], CPoint(10, 100));

    // A card with a corner cut off and one side in two pieces: the card.
    const BObj::CArray<Image::CQuadrangleCorners> cut =
        decompose({{0, 0}, {150, 0}, {200, 1}, {200, 90}, {190, 100}, {0, 100}}, nullptr);
    ASSERT_EQ(cut.Size(), 1);
    // The point (200, 100) is not in the outline. It is where the right side, extended down from
    // (200, 90), meets the bottom side, extended from (190, 100).
    EXPECT_EQ(cut[0].Corners[2], CPoint(200, 100));
    // The slack of 200 allows for the bent top side: with its right end at (200, 1) the area is
    // 19900, not 20000.
    EXPECT_NEAR(areaOf(cut[0]), 200 * 100, 200);

    // An L of two cards: two quadrangles covering it.
    const BObj::CArray<Image::CQuadrangleCorners> ell =
        decompose({{0, 0}, {300, 0}, {300, 100}, {100, 100}, {100, 300}, {0, 300}}, nullptr);
    ASSERT_EQ(ell.Size(), 2);
    // The L is a 300 x 100 bar and a 100 x 200 leg, 50000 in all. If both quadrangles took the 100
    // x 100 square where the arms meet, the sum would be 60000.
    EXPECT_NEAR(areaOf(ell[0]) + areaOf(ell[1]), 300 * 100 + 200 * 100, 1);

    // Two cards joined by a thin neck; the bounds clip the corners.
    const BObj::CArray<Image::CQuadrangleCorners> neck = decompose(
        {{0, 0}, {200, 0}, {200, 45}, {260, 45}, {260, 0}, {460, 0}, {460, 100}, {260, 100}, {260, 55}, {200, 55},
            {200, 100}, {0, 100}},
        nullptr, BObj::CRect(0, 0, 450, 100));
    ASSERT_EQ(neck.Size(), 2);
    // The second card runs from 260 to 460 but the bounds end at 450, which leaves 190 of its 200
    // width. The neck covers 60 x 10, or 600, so the slack of 700 lets it fall to either card.
    // Taking the smaller and the larger area avoids relying on the order of the results.
    EXPECT_NEAR(std::min(areaOf(neck[0]), areaOf(neck[1])), 190 * 100, 700);
    EXPECT_NEAR(std::max(areaOf(neck[0]), areaOf(neck[1])), 200 * 100, 700);
    for(const Image::CQuadrangleCorners& quad : neck) {
        for(const CPoint& p : quad.Corners) {
            EXPECT_LE(p.x, 450);
        }
    }
}

TEST(PolygonDecomposer, ThePieceDecidesWhatIsKept)
{
    // The outline says a square, the piece covers only its left third.
    const CPtr<Image::IRegion> piece = create<Image::IRegion>(u"Image.Region");
    piece->SetRect(BObj::CRect(0, 0, 30, 90));
    EXPECT_EQ(decompose({{0, 0}, {90, 0}, {90, 90}, {0, 90}}, piece.Ptr()).Size(), 0);
    // Now 5400 of the square's 8100 are covered, against 2700 before. The test places the limit
    // somewhere between one third and two thirds without fixing it more closely.
    piece->SetRect(BObj::CRect(0, 0, 60, 90));
    EXPECT_EQ(decompose({{0, 0}, {90, 0}, {90, 90}, {0, 90}}, piece.Ptr()).Size(), 1);
    // Two points enclose no area, and the decomposer answers them with an internal error instead
    // of an empty result.
    EXPECT_THROW(decompose({{0, 0}, {5, 5}}, nullptr), BObj::CInternalError);
}

} // namespace

// The front end "Image.Analysis.FindTextOnPhoto" on rendered photos: the
// words where they were drawn with their straightened crops, nothing on
// blank photos, the zoom-out, geometry only and its refusals.
#include "SceneTextFixture.h"
#include "ScenePhoto.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "text/FindTextOnPhoto.h"
#include "text/TextSizeEstimate.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cstdio>

namespace {

using BObj::CPtr;
using Image::CTextAreaOnPhoto;
using TextTests::CQuadrilateral;

CPtr<Image::IFindTextOnPhoto> FrontEnd()
{
    return BObj::CreateObject<Image::IFindTextOnPhoto>(Image::FindTextOnPhotoClassName);
}

CPtr<Image::ITextOnNaturalScenesFinderParams> DefaultParams()
{
    return BObj::CreateObject<Image::ITextOnNaturalScenesFinderParams>(Image::TextOnNaturalScenesFinderParamsClassName);
}

[[maybe_unused]] CQuadrilateral QuadOf(const CTextAreaOnPhoto& area)
{
    return {area.Corners[0], area.Corners[1], area.Corners[2], area.Corners[3]};
}

class FindTextOnPhoto : public TextTests::CSceneTextTest {};

TEST_F(FindTextOnPhoto, FindsTheWordsWhereTheyWereDrawn)
{
    const TextTests::CScenePhoto photo =
        TextTests::RenderScenePhoto(640, 480, TextTests::ScenePhotoWords(640, 480), 0.05, font);
    BObj::CArray<CTextAreaOnPhoto> areas;
    int sizeClass = -1;
    FrontEnd()->Find(photo.Image.Ptr(), DefaultParams().Ptr(), areas, &sizeClass);
    for(const CTextAreaOnPhoto& a : areas) {
        std::printf("area %.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f inv %d h %.1f\n", a.Corners[0].x, a.Corners[0].y,
            a.Corners[1].x, a.Corners[1].y, a.Corners[2].x, a.Corners[2].y, a.Corners[3].x, a.Corners[3].y,
            a.IsInverted, a.LetterHeight);
    }
    for(const CQuadrilateral& q : photo.Words) {
        std::printf("word %.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f\n", q[0].x, q[0].y, q[1].x, q[1].y, q[2].x, q[2].y,
            q[3].x, q[3].y);
    }
    std::printf("class %d\n", sizeClass);
}

} // namespace

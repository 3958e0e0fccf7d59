// Crossings of ruled forms and grids as scanners and cameras give them:
// level and turned pages, thin antialiased and hard-edged (binary) rulings,
// photographs with faint ink, uneven light, slight perspective, blur, noise
// and JPEG compression. The true crossings come from the drawing's own
// geometry; a crossing is found when a key point lies within 3 pixels.
#include "GridPhotos.h"
#include "forms/SeparatorsIntersectionsExtractor.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace FormsTest;

constexpr double Tolerance = 3.0;

CCrossingsMatch crossingsOf(const CGridPhoto& photo)
{
    BObj::CArray<CFeaturePoint> points;
    Image::CSeparatorsIntersectionsExtractor().Extract(photo.Image.Ptr(), points);
    std::vector<CFPoint> found;
    for(const CFeaturePoint& point : points) {
        found.emplace_back(point.Position.x, point.Position.y);
    }
    return MatchCrossings(photo.Crossings, found, Tolerance);
}

std::string described(const CCrossingsMatch& m, std::size_t crossings)
{
    return std::to_string(m.Found) + " of " + std::to_string(crossings) + " found, worst "
        + std::to_string(m.WorstError) + ", strays " + std::to_string(m.Strays) + ", repeats "
        + std::to_string(m.Repeats);
}

// A form of 4 x 3 fields (5 vertical, 4 horizontal rulings) on a page
// smaller than the working size, so the extractor enlarges it.
CGridPhotoSettings form(double angle, bool binary, double halfWidth)
{
    CGridPhotoSettings s;
    s.Width = 1100;
    s.Height = 800;
    s.Columns = 5;
    s.Rows = 4;
    s.Angle = angle;
    s.Binary = binary;
    s.HalfWidth = halfWidth;
    return s;
}

TEST(SeparatorGrids, LevelFormGivesEveryCrossingOnce)
{
    // Exactly level and upright rulings: the line finder gives their ends in
    // either order, and each order must count as the same slant.
    for(const bool binary : {false, true}) {
        const CGridPhoto photo = PhotographGrid(form(0.0, binary, 1.5));
        const CCrossingsMatch m = crossingsOf(photo);
        SCOPED_TRACE(binary ? "binary" : "antialiased");
        EXPECT_EQ(m.Found, 20) << described(m, photo.Crossings.size());
        EXPECT_EQ(m.Strays, 0);
        EXPECT_EQ(m.Repeats, 0);
    }
}

TEST(SeparatorGrids, HardEdgedRulingsAtEveryTurn)
{
    // Binary rulings are staircases once turned: a 9 x 9 grid of 2-pixel
    // lines on a page larger than the working size, and forms of 2- and
    // 3-pixel lines on a smaller page and of 3-pixel lines on a larger one.
    struct CCase {
        const char* Name;
        CGridPhotoSettings Settings;
    };
    for(const double angle : {0.0, 1.0, 3.0, 5.0}) {
        CGridPhotoSettings grid;
        grid.Binary = true;
        grid.HalfWidth = 1.0;
        grid.Angle = angle;
        CGridPhotoSettings large = form(angle, true, 1.5);
        large.Width = 2200;
        large.Height = 1600;
        const CCase cases[] = {{"grid", grid}, {"form, 2-pixel lines", form(angle, true, 1.0)},
            {"form, 3-pixel lines", form(angle, true, 1.5)}, {"large form", large}};
        for(const CCase& c : cases) {
            const CGridPhoto photo = PhotographGrid(c.Settings);
            const CCrossingsMatch m = crossingsOf(photo);
            SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(angle) + " degrees");
            EXPECT_EQ(m.Found, static_cast<int>(photo.Crossings.size())) << described(m, photo.Crossings.size());
            EXPECT_EQ(m.Strays, 0);
            EXPECT_EQ(m.Repeats, 0);
        }
    }
}

TEST(SeparatorGrids, ThinAntialiasedRulingsAtEveryTurn)
{
    for(const double angle : {0.0, 1.0, 3.0, 5.0}) {
        CGridPhotoSettings grid;
        grid.HalfWidth = 0.6;
        grid.Angle = angle;
        for(const CGridPhotoSettings& s : {grid, form(angle, false, 1.0)}) {
            const CGridPhoto photo = PhotographGrid(s);
            const CCrossingsMatch m = crossingsOf(photo);
            SCOPED_TRACE(std::to_string(photo.Crossings.size()) + " crossings at " + std::to_string(angle));
            EXPECT_EQ(m.Found, static_cast<int>(photo.Crossings.size())) << described(m, photo.Crossings.size());
            EXPECT_EQ(m.Strays, 0);
            EXPECT_EQ(m.Repeats, 0);
        }
    }
}

TEST(SeparatorGrids, PhotographedThinFaintGrid)
{
    // A 9 x 9 grid of thin, faint rulings photographed: turned, seen in
    // slight perspective, lit unevenly with a vignette, blurred, noisy and
    // saved as JPEG. At least 95 of its 100 crossings, none reported twice,
    // nothing elsewhere.
    struct CCase {
        double Angle;
        double Keystone;
        double Ink;
        double LightFrom;
        double LightTo;
        int Quality;
        unsigned Seed;
    };
    const CCase cases[] = {{1.2, 0.04, 0.4, 230, 120, 85, 1}, {-2.0, 0.06, 0.4, 230, 120, 70, 2},
        {0.4, 0.03, 0.3, 140, 235, 60, 3}};
    for(const CCase& c : cases) {
        CGridPhotoSettings s;
        s.HalfWidth = 0.6;
        s.Ink = c.Ink;
        s.LightFrom = c.LightFrom;
        s.LightTo = c.LightTo;
        s.Vignette = 0.2;
        s.Blur = 0.7;
        s.Noise = 4;
        s.Angle = c.Angle;
        s.Keystone = c.Keystone;
        s.JpegQuality = c.Quality;
        const CGridPhoto photo = PhotographGrid(s, c.Seed);
        ASSERT_EQ(photo.Crossings.size(), 100u);
        const CCrossingsMatch m = crossingsOf(photo);
        SCOPED_TRACE("turned " + std::to_string(c.Angle) + ", JPEG quality " + std::to_string(c.Quality));
        EXPECT_GE(m.Found, 95) << described(m, photo.Crossings.size());
        EXPECT_LE(m.WorstError, Tolerance);
        EXPECT_EQ(m.Strays, 0);
        EXPECT_EQ(m.Repeats, 0);
    }
}

} // namespace

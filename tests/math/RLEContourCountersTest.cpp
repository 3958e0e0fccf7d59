// Boundary counts of run-length images against the column rule on bitmaps.
#include "math/RLEContourCounters.h"
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace Image;

namespace {

using CBitmap = std::vector<std::string>; // '#' black

BObj::CPtr<CRLEImageData> ToRLE(const CBitmap& rows)
{
    // The width comes from the first row, so the other rows must be at least as long.
    const int width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    const int height = static_cast<int>(rows.size());
    // The writing loop has no bounds check, so the room for all lines is reserved up front.
    BObj::CPtr<CRLEImageData> image = CRLEImageData::Create(height * MaxRLELineWords(width));
    image->SetHeight(height);
    image->SetWidth(width);
    DWORD* out = image->GetLines();
    for(const std::string& row : rows) {
        for(int x = 0; x < width;) {
            if(row[x] != '#') {
                x++;
                continue;
            }
            // The run end is exclusive: "#.##" gives the runs (0, 1) and (2, 4).
            const int start = x;
            while(x < width && row[x] == '#') {
                x++;
            }
            *out++ = MakeRunWord(start, x);
        }
        *out++ = RLETerminator;
    }
    return image;
}

// The defaulted comparison lets one expectation check all three counts.
struct CCounts {
    int a;
    int b;
    int l;
    bool operator==(const CCounts&) const = default;
};

// The column rule, column by column.
CCounts ByColumns(const CBitmap& rows)
{
    const int height = static_cast<int>(rows.size());
    const int width = height == 0 ? 0 : static_cast<int>(rows[0].size());
    // Pixels outside the bitmap count as white, so shapes touching the border are closed there.
    const auto covers = [&](int y, int x) { return y >= 0 && y < height && x >= 0 && x < width && rows[y][x] == '#'; };
    CCounts c{0, 0, 0};
    // y stands for the line between rows y - 1 and y, hence one more turn than there are rows. x
    // starts at -1 so that the corner at the left border is seen too.
    for(int y = 0; y <= height; y++) {
        for(int x = -1; x <= width; x++) {
            const bool u0 = covers(y - 1, x);
            const bool d0 = covers(y, x);
            const bool u1 = covers(y - 1, x + 1);
            const bool d1 = covers(y, x + 1);
            if(u0 != d0 && x >= 0) {
                c.l++;
            }
            // Exactly one of the two columns has a boundary here, so the contour turns. If the
            // other column is black on both sides the corner goes to b, otherwise to a: a single
            // pixel gives a = 4.
            if((u0 != d0) != (u1 != d1)) {
                const bool both = (u0 != d0) ? (u1 && d1) : (u0 && d0);
                (both ? c.b : c.a)++;
            } else if(u0 != d0 && u0 != u1) {
                // Both columns change but in opposite directions, as where "#." lies above ".#":
                // two pixels meet at a corner, which adds two to b.
                c.b += 2;
            }
        }
    }
    for(const std::string& row : rows) {
        for(int x = 0; x < width; x++) {
            // Each run adds its left and right edge. With the top and bottom edges counted above,
            // a single pixel reaches l = 4.
            if(row[x] == '#' && (x == 0 || row[x - 1] != '#')) {
                c.l += 2;
            }
        }
    }
    return c;
}

CCounts Count(const CBitmap& rows)
{
    // Starts from -1, a value no count can have, so a result left unset would show up as a
    // mismatch.
    CCounts c{-1, -1, -1};
    CalculateRLEContourCounters(ToRLE(rows), c.a, c.b, c.l);
    return c;
}

} // namespace

TEST(RLEContourCountersTest, ShapesOfTheExamples)
{
    struct CCase {
        CBitmap rows;
        CCounts expected;
    };
    const CCase cases[] = {
        {{"#"}, {4, 0, 4}},
        {{"###", "###", "###"}, {4, 0, 12}},
        {{"#.", "##"}, {5, 1, 8}},
        {{".#####."}, {4, 0, 12}},
        {{"###", "###", "###"}, {4, 0, 12}},
        {{".###", ".###", ".###"}, {4, 0, 12}},
        {{"...", "..."}, {0, 0, 0}},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(Count(c.rows), c.expected) << c.rows[0];
        // The reference is checked against the same expected values, as the random test relies on
        // it.
        EXPECT_EQ(ByColumns(c.rows), c.expected) << c.rows[0];
    }
}

TEST(RLEContourCountersTest, RandomImagesFollowTheColumnRule)
{
    // The fixed seed repeats the same images on each run, so the round number printed on failure
    // identifies the image.
    std::mt19937 random(9);
    for(int round = 0; round < 200; round++) {
        const int width = 1 + static_cast<int>(random() % 12);
        const int height = 1 + static_cast<int>(random() % 6);
        CBitmap rows(height, std::string(width, '.'));
        for(std::string& row : rows) {
            for(char& pixel : row) {
                pixel = random() % 2 == 0 ? '#' : '.';
            }
        }
        ASSERT_EQ(Count(rows), ByColumns(rows)) << round;
    }
}

TEST(RLEContourCountersTest, NullImageIsAnInternalError)
{
    int a = 0;
    int b = 0;
    int l = 0;
    EXPECT_THROW(CalculateRLEContourCounters(nullptr, a, b, l), BObj::CInternalError);
}

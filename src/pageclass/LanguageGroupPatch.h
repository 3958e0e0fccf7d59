// The value types of the language-group detector: the language groups and
// text sizes, the set of groups, and the patches of one scale with what the
// patch classifier says of each.
#pragma once
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/Errors.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <cstdint>

namespace Image::LanguageGroup {

// The writing systems, in the order of the patch classifier's channels.
enum class TLanguageGroup : int {
    Latin = 0,
    Cyrillic = 1,
    Greek = 2,
    Armenian = 3,
    Kana = 4,
    Hangul = 5,
    Kanji = 6,
    Thai = 7,
    Hebrew = 8,
    Arabic = 9,
    Georgian = 10,
    Burmese = 11,
    Bangla = 12,
    Symbols = 13,
    Unknown = 14,
};
inline constexpr int LanguageGroupsCount = 15;
// The groups the postprocessing network answers for: 0 to 12.
inline constexpr int PostprocessedGroupsCount = 13;

// The enumeration's own name of a group ("Latin", ...); an internal error outside 0 to 14.
inline const char* LanguageGroupName(TLanguageGroup group)
{
    static constexpr const char* names[LanguageGroupsCount] = {
        "Latin",  "Cyrillic", "Greek",    "Armenian", "Kana",   "Hangul",  "Kanji",  "Thai",
        "Hebrew", "Arabic",   "Georgian", "Burmese",  "Bangla", "Symbols", "Unknown"};
    const int index = static_cast<int>(group);
    BObjAssert(index >= 0 && index < LanguageGroupsCount);
    return names[index];
}

// The classes of the patch classifier's text-size output.
enum class TTextSize : int {
    Small = 0,
    Normal = 1,
    Large = 2,
    Unknown = 3,
};
inline constexpr int TextSizesCount = 4;

// A set of language groups in one 32-bit word, bit i for group i.
class CLanguageGroupSet {
public:
    static constexpr int Capacity = LanguageGroupsCount;
    static constexpr std::uint32_t AllMask = 0x7FFF;

    constexpr CLanguageGroupSet() = default;
    static constexpr CLanguageGroupSet All() { return CLanguageGroupSet(AllMask); }
    // Bits above the capacity are an internal error.
    static CLanguageGroupSet FromMask(std::uint32_t mask)
    {
        BObjAssert((mask & ~AllMask) == 0);
        return CLanguageGroupSet(mask);
    }

    void Add(TLanguageGroup group) { bits |= bit(group); }
    bool Has(TLanguageGroup group) const { return (bits & bit(group)) != 0; }
    bool IsEmpty() const { return bits == 0; }
    int Count() const { return __builtin_popcount(bits); }
    std::uint32_t Mask() const { return bits; }
    friend bool operator==(const CLanguageGroupSet&, const CLanguageGroupSet&) = default;

private:
    std::uint32_t bits = 0;

    constexpr explicit CLanguageGroupSet(std::uint32_t mask) : bits(mask) {}
    static std::uint32_t bit(TLanguageGroup group)
    {
        const int index = static_cast<int>(group);
        BObjAssert(index >= 0 && index < Capacity);
        return std::uint32_t{1} << index;
    }
};

// What the patch classifier says of one patch.
struct CPatchClassification {
    float LanguageGroupScores[LanguageGroupsCount] = {};
    // The network's language-group features of the patch.
    BObj::CArray<float> LanguageGroupFeatures;
    // Population standard deviation of the scores; -1 before classification.
    double LanguageGroupSpread = -1.0;
    // A TTextSize value: the largest of the four scores, ties to the lower.
    int TextSize = static_cast<int>(TTextSize::Unknown);
    float TextSizeScores[TextSizesCount] = {};
    double TextSizeSpread = 0;
    BObj::CArray<float> TextSizeFeatures;
};

// One square patch of the working image, resized to the classifier's input.
struct CPatch {
    BObj::CPtr<IImage> Image;
    // In working-image pixels; it may reach past the right and bottom edges.
    BObj::CRect Rect;
    int ScaleIndex = -1;
    // Column and row in the scale's grid, counting every grid position.
    BObj::CPoint GridPosition;
    CPatchClassification Classification;
};

// The patches of one scale of the cascade.
struct CScalePatches {
    // Scale minus the smallest scale (0 for scale -1 ... 4 for scale 3); -1 until set up.
    int ScaleIndex = -1;
    BObj::CSize ImageSize;
    // Patch side and grid step at this scale, in working-image pixels.
    BObj::CSize PatchSize;
    BObj::CSize Step;
    // Where patches are kept, in working-image pixels; null until set.
    BObj::CPtr<IRegion> SearchRegion;
    BObj::CArray<CPatch> Patches;
};

} // namespace Image::LanguageGroup

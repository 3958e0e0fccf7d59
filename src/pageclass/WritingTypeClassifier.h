// The writing type classifier ("Image.WritingTypeClassifier"): which writing
// system the text of a page is written in. The network
// "Image.WritingTypeClassifier.cnnmodel" scores a horizontal text image for
// eleven classes (ten writing systems and numeric text). A page is classified
// line by line, every line (long lines in overlapping pieces, near-duplicates
// dropped) casting one vote; a single fragment or a page's detected text
// objects (with an early stop once one class clearly leads) are classified
// directly. A best score not above the process-wide unknown threshold (the
// task option "WritingType.UnknownThreshold", default 0.5) is no class.
#pragma once
#include "detectedobjects/DetectedObjects.h"
#include "math/KDTree.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <array>
#include <cstdint>

namespace Image {

inline constexpr const char16_t* WritingTypeClassifierClassName = u"Image.WritingTypeClassifier";
inline constexpr const char16_t* WritingTypeModelName = u"Image.WritingTypeClassifier.cnnmodel";
inline constexpr const char16_t* WritingTypeUnknownThresholdOption = u"WritingType.UnknownThreshold";
inline constexpr float DefaultWritingTypeUnknownThreshold = 0.5f;

// The classifier's answer.
enum TWritingType : int {
    WT_Arabic = 0,
    WT_Armenian,
    WT_Bangla,
    WT_Burmese,
    WT_CyrillicGreekLatin,
    WT_ChinaJapanese,
    WT_Georgian,
    WT_Hebrew,
    WT_Korean,
    WT_Thai,
    WT_Unknown,
};
inline constexpr int WritingTypesCount = 11;
inline constexpr std::array<const char*, WritingTypesCount> WritingTypeNames = {
    "Arabic", "Armenian", "Bangla", "Burmese", "CyrillicGreekLatin", "ChinaJapanese",
    "Georgian", "Hebrew", "Korean", "Thai", "Unknown"};

// The network's classes; output i is the probability of class i.
enum TWritingTypeClass : int {
    WTC_Unknown = -1,
    WTC_Arabic = 0,
    WTC_Armenian,
    WTC_Bangla,
    WTC_Burmese,
    WTC_CyrillicGreekLatin,
    WTC_ChinaJapanese,
    WTC_Georgian,
    WTC_Hebrew,
    WTC_Korean,
    WTC_Thai,
    WTC_Numeric,
};
inline constexpr int WritingTypeClassesCount = 11;
// Names and short names of the classes 0 to 10.
inline constexpr std::array<const char*, WritingTypeClassesCount> WritingTypeClassNames = {
    "Arabic", "Armenian", "Bangla", "Burmese", "CyrillicGreekLatin", "ChinaJapanese",
    "Georgian", "Hebrew", "Korean", "Thai", "Numeric"};
inline constexpr std::array<const char*, WritingTypeClassesCount> WritingTypeClassShortNames = {
    "arabic", "armenian", "bangla", "burmese", "cgl", "cj", "georgian", "hebrew", "korean", "thai", "numeric"};

// The type a class folds into: classes 0 to 9 their own type, Numeric and
// no class (-1) Unknown.
TWritingType WritingTypeOfClass(int writingClass);

// A set of writing types: bit t of one 32-bit word for type t.
class CWritingTypeSet {
public:
    constexpr CWritingTypeSet() = default;
    constexpr explicit CWritingTypeSet(std::uint32_t bits) : bits(bits) {}
    // Every writing system, not Unknown.
    static constexpr CWritingTypeSet AllWritingSystems() { return CWritingTypeSet((1u << WT_Unknown) - 1); }

    constexpr std::uint32_t Bits() const { return bits; }
    constexpr bool Has(int type) const { return type >= 0 && type < 32 && (bits >> type & 1u) != 0; }
    constexpr void Add(int type) { bits |= 1u << type; }
    constexpr bool IsEmpty() const { return bits == 0; }
    int Count() const;
    // The lowest type of the set; the set must not be empty.
    int First() const;
    constexpr bool operator==(const CWritingTypeSet&) const = default;

private:
    std::uint32_t bits = 0;
};

// 1 for the class of every allowed type and for Numeric, 0 elsewhere.
using CWritingClassScores = std::array<float, WritingTypeClassesCount>;
CWritingClassScores WritingClassMask(CWritingTypeSet allowed);

// The process-wide unknown threshold: read once, on first use, from the task
// option (an empty value keeps 0.5; a value that is not a number raises
// ERR_PF_FRAMEWORK_TASKOPTION_PARSE_ERROR and leaves it unread).
float GetWritingTypeUnknownThreshold();
// Forgets the value read, so that the next use reads the option again (tests).
void ResetWritingTypeUnknownThreshold();

// The class of the scores: the first largest one when it is above the
// unknown threshold, else -1.
int DecideWritingTypeClass(const CWritingClassScores& scores);

// The pieces a long line (elongation above 15) is cut into: pieces ten
// thicknesses long, overlapping by a tenth of that, clipped to the line;
// the last may end before the line does.
BObj::CArray<BObj::CRect> CutWritingLine(const BObj::CRect& line, bool vertical);
// The rectangle widened across the line by a tenth of its thickness (at
// least 1) on both sides and clipped to the page.
BObj::CRect WidenWritingLine(const BObj::CRect& line, bool vertical, const BObj::CRect& page);
// Intersection over union of two rectangles above 9 / 10, exactly.
bool AreNearDuplicateLines(const BObj::CRect& a, const BObj::CRect& b);

// One added line or piece.
struct CWritingTypeLine {
    BObj::CRect Rect;
    CWritingClassScores RawProbabilities{};
    CWritingClassScores Probabilities{};
    // A TWritingTypeClass or -1; 11 until classified.
    int Class = WritingTypeClassesCount;
    bool IsVertical = false;
    bool IsClassified = false;
    // The height of a horizontal line, the width of a vertical one.
    int Thickness = 0;
};

class IWritingTypeClassifier : public virtual BObj::IObject {
public:
    // Keeps the image (null is an internal error), its rectangle as the
    // page and the allowed types; the lines and votes stay.
    virtual void SetImage(IImage* image, CWritingTypeSet allowed) = 0;
    // Classifies the line, or its pieces, and counts their votes. Lines
    // thinner than 5 pixels or with an elongation below 3 are ignored.
    virtual void AddTextLine(const BObj::CRect& rect, bool isVertical) = 0;
    // The types of the lines of the prevailing thickness whose centres lie in
    // the rectangle; the page's types when that gives nothing or fewer than
    // four votes.
    virtual CWritingTypeSet GetWritingTypesInRect(const BObj::CRect& rect) = 0;
    // The types of every voted class, never Unknown.
    virtual CWritingTypeSet GetWritingTypes() = 0;
    // The most voted writing system (the first on ties; Numeric votes do not
    // count); Unknown when no writing system has a vote.
    virtual TWritingType GetWritingType() = 0;
    // Forgets the lines and votes; the image and the allowed types stay.
    virtual void Reset() = 0;
    // A cut, horizontal text image; Unknown when it is thinner than 5 pixels
    // or not more than three times as wide as high.
    virtual TWritingType ClassifyFragment(IImage* image) = 0;
    // The page's detected text objects, rectified one by one; at least five
    // votes give an answer, else Unknown.
    virtual TWritingType ClassifyTextObjects(IImage* image, const IArray<IDetectedObject>* objects,
                                             CWritingTypeSet allowed) = 0;
};

class IDebugWritingTypeClassifer : public virtual BObj::IObject {
};

class CWritingTypeClassifier : public IWritingTypeClassifier, public IDebugWritingTypeClassifer {
public:
    CWritingTypeClassifier();

    void SetImage(IImage* image, CWritingTypeSet allowed) override;
    void AddTextLine(const BObj::CRect& rect, bool isVertical) override;
    CWritingTypeSet GetWritingTypesInRect(const BObj::CRect& rect) override;
    CWritingTypeSet GetWritingTypes() override;
    TWritingType GetWritingType() override;
    void Reset() override;
    TWritingType ClassifyFragment(IImage* image) override;
    TWritingType ClassifyTextObjects(IImage* image, const IArray<IDetectedObject>* objects,
                                     CWritingTypeSet allowed) override;

    // The records of the lines kept, in the order added, and the votes by class.
    const BObj::CArray<CWritingTypeLine>& Lines() const { return lines; }
    const std::array<int, WritingTypeClassesCount>& Votes() const { return votes; }

private:
    BObj::CPtr<IImage> image;
    BObj::CRect pageRect;
    CWritingTypeSet allowedTypes;
    CWritingClassScores classMask{};
    BObj::CArray<CWritingTypeLine> lines;
    std::array<int, WritingTypeClassesCount> votes{};
    CKDTree<CIndexedPoint> centers;

    void addItem(const BObj::CRect& item, bool isVertical, bool& isDuplicate);
    void classifyLine(CWritingTypeLine& line) const;
};

} // namespace Image

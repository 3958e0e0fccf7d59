/*
 * Converts angles to whole-degree indices and back, and stores results per letter, alone or
 * together with such an index. A setter takes a reference to a letter the first time it meets it
 * and overwrites the entry on later calls with the same key. Getters assert that the entry exists,
 * so a caller has to set it or ask the matching Has method first.
 */
#include "text/LettersProfilesCache.h"
#include "geometry/Numeric.h"
#include <cmath>
#include <cstdint>
#include <numbers>

namespace Image {

namespace {

constexpr double Degree = std::numbers::pi / 180.0;

} // namespace

int AngleToDirectionIndex(double angle)
{
    // The remainder closes the circle: π gives 360 and so index 0, the same as −π, while angle 0
    // gives 180.
    const int index = Zentrope::Round((angle + std::numbers::pi) / Degree) % 360;
    BObjAssert(index >= 0 && index < 360);
    return index;
}

double DirectionIndexToAngle(int index)
{
    BObjAssert(index >= 0 && index < 360);
    return index * std::numbers::pi / 180.0 - std::numbers::pi;
}

int AngleToOrientationIndex(double angle)
{
    // Minus infinity would never leave the loop below.
    BObjAssert(std::isfinite(angle));
    while(angle < 0) {
        angle += std::numbers::pi;
    }
    // The remainder is taken after rounding, so 179.6° becomes 180 and then 0, and 270° becomes
    // 90.
    return Zentrope::Round(angle / Degree) % 180;
}

double OrientationIndexToAngle(int index)
{
    BObjAssert(index >= 0 && index < 180);
    return index * std::numbers::pi / 180.0;
}

bool CLettersBoundariesCache::HasLetter(const CTextLetter* letter) const
{
    return boundaries.contains(letter);
}

// The reference stays valid while other letters are added, but SetBoundaries for the same letter
// replaces the records it refers to.
const BObj::CArray<CLetterBoundaryRecord>& CLettersBoundariesCache::GetBoundaries(const CTextLetter* letter) const
{
    const auto found = boundaries.find(letter);
    BObjAssert(found != boundaries.end());
    return found->second;
}

void CLettersBoundariesCache::SetBoundaries(const BObj::CPtr<CTextLetter>& letter,
                                            const BObj::CArray<CLetterBoundaryRecord>& records)
{
    BObjAssert(letter != nullptr);
    const auto [entry, isNew] = boundaries.try_emplace(letter.Ptr());
    if(isNew) {
        letters.Add(letter);
    }
    entry->second = records;
}

size_t CLettersSurroundingRectsCache::CKeyHash::operator()(const CKey& key) const noexcept
{
    // The address is cut to 32 bits and the sum wraps, so different keys may share a hash; CKey's
    // equality tells them apart.
    const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key.Letter));
    return address * 32u + static_cast<std::uint32_t>(key.Direction);
}

bool CLettersSurroundingRectsCache::HasRect(const CTextLetter* letter, int directionIndex) const
{
    return rects.contains(CKey{letter, directionIndex});
}

CFloatRect CLettersSurroundingRectsCache::GetRect(const CTextLetter* letter, int directionIndex) const
{
    const auto found = rects.find(CKey{letter, directionIndex});
    BObjAssert(found != rects.end());
    return found->second;
}

void CLettersSurroundingRectsCache::SetRect(const BObj::CPtr<CTextLetter>& letter, int directionIndex,
                                            const CFloatRect& rect)
{
    BObjAssert(letter != nullptr);
    // The rects are keyed by letter and direction together, so a new key does not show whether the
    // letter is new; this set limits each letter to one reference.
    if(knownLetters.insert(letter.Ptr()).second) {
        letters.Add(letter);
    }
    rects.insert_or_assign(CKey{letter.Ptr(), directionIndex}, rect);
}

bool CLettersProfilesCache::HasProfile(const CTextLetter* letter, int orientationIndex) const
{
    const auto found = profiles.find(letter);
    return found != profiles.end() && found->second.contains(orientationIndex);
}

BObj::CPtr<CLetterProfileAtGivenDirection> CLettersProfilesCache::GetProfile(const CTextLetter* letter,
                                                                             int orientationIndex) const
{
    const auto found = profiles.find(letter);
    BObjAssert(found != profiles.end());
    const auto profile = found->second.find(orientationIndex);
    BObjAssert(profile != found->second.end());
    return profile->second;
}

void CLettersProfilesCache::SetProfile(const BObj::CPtr<CTextLetter>& letter, int orientationIndex,
                                       const BObj::CPtr<CLetterProfileAtGivenDirection>& profile)
{
    BObjAssert(letter != nullptr && profile != nullptr);
    // A new letter starts with an empty inner map, which its further orientations then fill
    // without another reference being taken.
    const auto [entry, isNew] = profiles.try_emplace(letter.Ptr());
    if(isNew) {
        letters.Add(letter);
    }
    entry->second.insert_or_assign(orientationIndex, profile);
}

} // namespace Image

// Wide string of 16-bit code units (UTF-16), the text type of every interface.
#pragma once
#include "brioobj/Types.h"
#include <compare>
#include <string>
#include <string_view>

namespace BObj {

class CString;

class BOBJ_EXPORT CUnicodeString {
public:
    CUnicodeString() = default;
    CUnicodeString(const char16_t* text);
    CUnicodeString(const char16_t* text, int length);
    CUnicodeString(std::u16string_view text) : body(text) {}
    CUnicodeString(std::u16string text) : body(std::move(text)) {}
    CUnicodeString(int count, char16_t ch);

    int Length() const { return static_cast<int>(body.size()); }
    bool IsEmpty() const { return body.empty(); }
    void Empty() { body.clear(); }
    const char16_t* Ptr() const { return body.c_str(); }
    const std::u16string& Str() const { return body; }
    std::u16string& Str() { return body; }
    std::u16string_view View() const { return body; }

    // Checked access: an index outside [0, Length()) is an internal error.
    char16_t operator[](int index) const;
    void SetAt(int index, char16_t ch);

    CUnicodeString& operator+=(const CUnicodeString& other) { body += other.body; return *this; }
    CUnicodeString& operator+=(char16_t ch) { body += ch; return *this; }
    CUnicodeString& operator+=(const char16_t* text);
    friend CUnicodeString operator+(CUnicodeString a, const CUnicodeString& b) { a += b; return a; }
    friend CUnicodeString operator+(CUnicodeString a, const char16_t* b) { a += b; return a; }
    friend CUnicodeString operator+(const char16_t* a, const CUnicodeString& b) { return CUnicodeString(a) + b; }

    friend bool operator==(const CUnicodeString& a, const CUnicodeString& b) { return a.body == b.body; }
    friend bool operator==(const CUnicodeString& a, const char16_t* b) { return a.body == std::u16string_view(b ? b : u""); }
    friend std::strong_ordering operator<=>(const CUnicodeString& a, const CUnicodeString& b) { return a.body <=> b.body; }

    // Comparison ignoring the case of ASCII and Latin-1 letters: <0, 0, >0.
    int CompareNoCase(const CUnicodeString& other) const;

    // Substrings; positions are clamped into the string.
    CUnicodeString Mid(int first, int count = -1) const;
    CUnicodeString Left(int count) const { return Mid(0, count); }
    CUnicodeString Right(int count) const;
    // Index of the first occurrence at or after `from`, or -1.
    int Find(char16_t ch, int from = 0) const;
    int Find(const CUnicodeString& text, int from = 0) const;
    int ReverseFind(char16_t ch) const;
    void MakeLower();
    void MakeUpper();
    void TrimLeft();
    void TrimRight();
    void Trim() { TrimRight(); TrimLeft(); }
    void Replace(const CUnicodeString& from, const CUnicodeString& to);

    // The library's string hash: consistent with operator==.
    int HashKey() const;
    // Converts to 8-bit text. Code pages 0 and 65001 both mean UTF-8 here;
    // 1252 and 28591 mean Latin-1 (unmappable units become '?').
    CString CreateString(int codePage = 0) const;

private:
    std::u16string body;
};

// UTF-8 <-> UTF-16 conversions; invalid input units become U+FFFD.
BOBJ_EXPORT std::u16string Utf8ToUtf16(std::string_view text);
BOBJ_EXPORT std::string Utf16ToUtf8(std::u16string_view text);

} // namespace BObj

template<>
struct std::hash<BObj::CUnicodeString> {
    std::size_t operator()(const BObj::CUnicodeString& s) const noexcept { return std::hash<std::u16string>()(s.Str()); }
};

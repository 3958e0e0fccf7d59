// 8-bit string with code-page conversion to and from CUnicodeString.
#pragma once
#include "brioobj/UnicodeString.h"
#include <string>
#include <string_view>

namespace BObj {

// Holds 8-bit text in one std::string, and the inline members forward to it. Lengths and
// comparisons therefore work on bytes and know nothing of an encoding. A code page matters only
// when the text is converted to CUnicodeString.
class BOBJ_EXPORT CString {
public:
    CString() = default;
    // A null pointer gives the empty string, since std::string must not be built from null.
    CString(const char* text) : body(text ? text : "") {}
    // Copies exactly `length` bytes, zeros included: "a\0b" with 3 keeps all three, where the
    // constructor above stops at "a". The length must not be negative.
    CString(const char* text, int length) : body(text, static_cast<std::size_t>(length)) {}
    CString(std::string_view text) : body(text) {}
    CString(std::string text) : body(std::move(text)) {}

    int Length() const { return static_cast<int>(body.size()); }
    bool IsEmpty() const { return body.empty(); }
    void Empty() { body.clear(); }
    // Zero-terminated; valid only until the string is changed or destroyed.
    const char* Ptr() const { return body.c_str(); }
    const std::string& Str() const { return body; }
    std::string& Str() { return body; }
    std::string_view View() const { return body; }

    char operator[](int index) const;

    CString& operator+=(const CString& other) { body += other.body; return *this; }
    CString& operator+=(char ch) { body += ch; return *this; }
    friend CString operator+(CString a, const CString& b) { a += b; return a; }
    friend bool operator==(const CString& a, const CString& b) { return a.body == b.body; }
    // Null compares equal to an empty string, matching the constructor from a pointer.
    friend bool operator==(const CString& a, const char* b) { return a.body == std::string_view(b ? b : ""); }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) { return a.body <=> b.body; }

    CString Mid(int first, int count = -1) const;
    int Find(char ch, int from = 0) const;
    int Find(const CString& text, int from = 0) const;

    int HashKey() const;
    // Code pages 0 and 65001 mean UTF-8; 1252 and 28591 mean Latin-1; any
    // other code page is an internal error.
    CUnicodeString CreateUnicodeString(int codePage = 0) const;

private:
    std::string body;
};

} // namespace BObj

template<>
struct std::hash<BObj::CString> {
    // Hashes the same bytes that operator== compares, so equal strings get equal hashes, as
    // unordered containers require.
    std::size_t operator()(const BObj::CString& s) const noexcept { return std::hash<std::string>()(s.Str()); }
};

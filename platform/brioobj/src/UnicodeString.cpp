/*
 * Converts text between UTF-8, UTF-16 and single-byte code pages, and implements comparison,
 * search, slicing, trimming and hashing for a 16-bit and an 8-bit string class. Both classes keep
 * their text in `body`, and positions count code units, so a surrogate pair takes two. Element
 * access and the counted constructors assert their arguments, whereas Mid, Right and Find adjust
 * out-of-range ones. CreateString and CreateUnicodeString are the two directions of one conversion
 * and accept the same code pages. Case handling rests on the one-to-one helpers at the top.
 */
#include "brioobj/String.h"
#include "brioobj/Errors.h"
#include <algorithm>

namespace BObj {

namespace {

char16_t FoldCase(char16_t ch)
{
    // Capitals in ASCII and Latin-1 lie 32 below their small letters: 0xC9 becomes 0xE9. 0xD7 is
    // the multiplication sign, inside the letter range but without case.
    if((ch >= u'A' && ch <= u'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7)) {
        return static_cast<char16_t>(ch + 32);
    }
    return ch;
}

char16_t UpperCase(char16_t ch)
{
    // 0xF7 is the division sign. 0xDF and 0xFF stay outside the range because the unit 32 below
    // them is not their capital.
    if((ch >= u'a' && ch <= u'z') || (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7)) {
        return static_cast<char16_t>(ch - 32);
    }
    return ch;
}

bool IsSpace(char16_t ch)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed;
    // 0xA0 is the no-break space.
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r') || ch == 0xA0;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string result;
    // Enough for any input: sequences of one to three bytes give one unit, four bytes give two,
    // and a malformed sequence gives one U+FFFD.
    result.reserve(text.size());
    std::size_t i = 0;
    while(i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp = 0xFFFD;
        int extra = 0;
        // The lead byte's high bits tell how many continuation bytes follow, and its low bits
        // start the code point. A stray continuation byte or 0xF8 and above matches no case and
        // gets -1.
        if(c < 0x80) {
            cp = c;
        } else if((c & 0xE0) == 0xC0) {
            cp = c & 0x1F; extra = 1;
        } else if((c & 0xF0) == 0xE0) {
            cp = c & 0x0F; extra = 2;
        } else if((c & 0xF8) == 0xF0) {
            cp = c & 0x07; extra = 3;
        } else {
            extra = -1;
        }
        ++i;
        bool valid = extra >= 0;
        for(int k = 0; k < extra; ++k) {
            // A byte that does not continue the sequence is left unconsumed, so it is read again
            // as a lead byte: C3 41 gives U+FFFD and then 'A'.
            if(i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC builds 0x2, 0x82, then 0x20AC.
            cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
            ++i;
        }
        // Reject overlong forms, surrogates and values beyond U+10FFFF.
        static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // `minimum` is indexed by the continuation count, so C0 80, which decodes to 0, is refused
        // for being below 0x80. The test of `valid` comes first and keeps -1 from being used as an
        // index.
        if(!valid || (extra > 0 && cp < minimum[extra]) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            cp = 0xFFFD;
        }
        if(cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D and lower ten bits 0x200 give D83D
            // DE00.
            cp -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (cp >> 10));
            result += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            result += static_cast<char16_t>(cp);
        }
    }
    return result;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string result;
    result.reserve(text.size());
    for(std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // The bound on i + 1 comes before the look ahead, so a high surrogate at the very end
        // falls through to the replacement branch.
        if(cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if(cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // a lone surrogate
        }
        // The shortest form is chosen by range; U+00E9 takes two bytes, C3 A9.
        if(cp < 0x80) {
            result += static_cast<char>(cp);
        } else if(cp < 0x800) {
            result += static_cast<char>(0xC0 | (cp >> 6));
            result += static_cast<char>(0x80 | (cp & 0x3F));
        } else if(cp < 0x10000) {
            result += static_cast<char>(0xE0 | (cp >> 12));
            result += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (cp >> 18));
            result += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return result;
}

CUnicodeString::CUnicodeString(const char16_t* text) : body(text ? text : u"") {}

CUnicodeString::CUnicodeString(const char16_t* text, int length)
{
    // Null is accepted only with length 0. The length decides how much is copied, so zero units
    // inside the text are kept.
    BObjAssert(length >= 0 && (text != nullptr || length == 0));
    body.assign(text ? text : u"", static_cast<std::size_t>(length));
}

CUnicodeString::CUnicodeString(int count, char16_t ch)
{
    BObjAssert(count >= 0);
    body.assign(static_cast<std::size_t>(count), ch);
}

char16_t CUnicodeString::operator[](int index) const
{
    BObjAssert(index >= 0 && index < Length());
    return body[static_cast<std::size_t>(index)];
}

void CUnicodeString::SetAt(int index, char16_t ch)
{
    BObjAssert(index >= 0 && index < Length());
    body[static_cast<std::size_t>(index)] = ch;
}

CUnicodeString& CUnicodeString::operator+=(const char16_t* text)
{
    if(text != nullptr) {
        body += text;
    }
    return *this;
}

int CUnicodeString::CompareNoCase(const CUnicodeString& other) const
{
    // Compares folded units over the common length; if they agree, the shorter string comes first,
    // so "ab" against "ABC" gives -1.
    const std::size_t n = std::min(body.size(), other.body.size());
    for(std::size_t i = 0; i < n; ++i) {
        const char16_t a = FoldCase(body[i]);
        const char16_t b = FoldCase(other.body[i]);
        if(a != b) {
            return a < b ? -1 : 1;
        }
    }
    return body.size() == other.body.size() ? 0 : (body.size() < other.body.size() ? -1 : 1);
}

CUnicodeString CUnicodeString::Mid(int first, int count) const
{
    first = std::clamp(first, 0, Length());
    const int available = Length() - first;
    // A negative count means the rest of the string. Comparing with what is available, rather than
    // adding count to first, cannot overflow for a huge count.
    if(count < 0 || count > available) {
        count = available;
    }
    return CUnicodeString(body.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

CUnicodeString CUnicodeString::Right(int count) const
{
    // Right(3) of "abcde" becomes Mid(2, 3), "cde". A count above the length gives the whole
    // string, a negative one an empty string.
    count = std::clamp(count, 0, Length());
    return Mid(Length() - count, count);
}

int CUnicodeString::Find(char16_t ch, int from) const
{
    if(from < 0) from = 0;
    const std::size_t pos = body.find(ch, static_cast<std::size_t>(from));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CUnicodeString::Find(const CUnicodeString& text, int from) const
{
    // A start beyond the end finds nothing and gives -1. An empty text is found at the start
    // position itself, as long as that is within the length.
    if(from < 0) from = 0;
    const std::size_t pos = body.find(text.body, static_cast<std::size_t>(from));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CUnicodeString::ReverseFind(char16_t ch) const
{
    const std::size_t pos = body.rfind(ch);
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

void CUnicodeString::MakeLower()
{
    // One unit maps to one unit, so the length never changes; units above 0xFF stay as they are.
    for(char16_t& ch : body) ch = FoldCase(ch);
}

void CUnicodeString::MakeUpper()
{
    for(char16_t& ch : body) ch = UpperCase(ch);
}

void CUnicodeString::TrimLeft()
{
    std::size_t i = 0;
    while(i < body.size() && IsSpace(body[i])) ++i;
    body.erase(0, i);
}

void CUnicodeString::TrimRight()
{
    // Testing n before reading n - 1 keeps an empty or all-space string from indexing before its
    // start.
    std::size_t n = body.size();
    while(n > 0 && IsSpace(body[n - 1])) --n;
    body.resize(n);
}

void CUnicodeString::Replace(const CUnicodeString& from, const CUnicodeString& to)
{
    // An empty pattern matches at every position, so the loop below would not end.
    if(from.IsEmpty()) return;
    std::size_t pos = 0;
    while((pos = body.find(from.body, pos)) != std::u16string::npos) {
        body.replace(pos, from.body.size(), to.body);
        // Skipping the inserted text keeps it from being searched again; replacing "a" by "aa"
        // would otherwise go on forever.
        pos += to.body.size();
    }
}

int CUnicodeString::HashKey() const
{
    // djb2 over the 16-bit units, in unsigned arithmetic.
    std::uint32_t hash = 5381;
    for(char16_t ch : body) {
        // Wraps modulo 2^32, so the returned int may be negative. Case counts: strings equal under
        // CompareNoCase can hash differently.
        hash = hash * 33u + ch;
    }
    return static_cast<int>(hash);
}

CString CUnicodeString::CreateString(int codePage) const
{
    // Code page 0 is treated as UTF-8, the same as 65001.
    if(codePage == 0 || codePage == 65001) {
        return CString(Utf16ToUtf8(body));
    }
    if(codePage == 1252 || codePage == 28591) {
        std::string result;
        result.reserve(body.size());
        for(char16_t ch : body) {
            // Works unit by unit, so a surrogate pair turns into two question marks.
            result += ch < 0x100 ? static_cast<char>(ch) : '?';
        }
        return CString(std::move(result));
    }
    GenerateInternalErrorHere();
}

char CString::operator[](int index) const
{
    BObjAssert(index >= 0 && index < Length());
    return body[static_cast<std::size_t>(index)];
}

CString CString::Mid(int first, int count) const
{
    first = std::clamp(first, 0, Length());
    const int available = Length() - first;
    if(count < 0 || count > available) {
        count = available;
    }
    return CString(body.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

int CString::Find(char ch, int from) const
{
    if(from < 0) from = 0;
    const std::size_t pos = body.find(ch, static_cast<std::size_t>(from));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const CString& text, int from) const
{
    if(from < 0) from = 0;
    const std::size_t pos = body.find(text.body, static_cast<std::size_t>(from));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::HashKey() const
{
    std::uint32_t hash = 5381;
    for(char ch : body) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and the hash
        // would depend on the platform. ASCII text hashes as it does in CUnicodeString.
        hash = hash * 33u + static_cast<unsigned char>(ch);
    }
    return static_cast<int>(hash);
}

CUnicodeString CString::CreateUnicodeString(int codePage) const
{
    if(codePage == 0 || codePage == 65001) {
        return CUnicodeString(Utf8ToUtf16(body));
    }
    if(codePage == 1252 || codePage == 28591) {
        std::u16string result;
        result.reserve(body.size());
        for(char ch : body) {
            // Going through unsigned char prevents sign extension: byte 0xE9 must become 0x00E9,
            // not 0xFFE9.
            result += static_cast<char16_t>(static_cast<unsigned char>(ch));
        }
        return CUnicodeString(std::move(result));
    }
    GenerateInternalErrorHere();
}

} // namespace BObj

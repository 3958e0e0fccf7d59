/*
 * Turns numbers into text and raw bytes into UTF-16 text. DoubleToString chooses between integer
 * arithmetic for small values and printf formatting for the rest. Both readers collect all bytes
 * first and pass them through DecodeBytes to DecodeText, which picks the encoding from the leading
 * bytes. The text a reader returns does not tell whether decoding lost anything.
 */
#include "frame/TextTools.h"
#include "brioobj/Errors.h"
#include "brioobj/String.h"
#include "brioobj/Trace.h"
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Zentrope {

namespace {

// The short results of DoubleToString.
constexpr char16_t ZeroText[] = u"0";
constexpr char16_t MinusZeroText[] = u"-0";
constexpr char16_t OneText[] = u"1";
constexpr char16_t MinusOneText[] = u"-1";

// Indexed by the number of decimals, so it needs an entry for each count up to MaxExactDecimals.
// The largest product, 2000 * 1000000 = 2000000000, fits easily in 64 bits.
constexpr BObj::INT64 PowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr int MaxExactDecimals = 6;
constexpr double MaxExactValue = 2000;

constexpr int StreamBlockSize = 8192;

// Scales the value to an integer and peels off its decimal digits. For 12.5 with 2 decimals, rest
// is 1250 and the characters gather as "05.21", reversed to "12.50"; dropping zeros skips the
// first 0 and gives "12.5". The caller must keep decimals within PowersOfTen.
BObj::CUnicodeString ExactDoubleToString(double value, int decimals, bool dropTrailingZeros)
{
    const BObj::INT64 power = PowersOfTen[decimals];
    const double product = value * static_cast<double>(power);
    // The cast below truncates toward zero, so half a unit is added away from zero first: 2.5
    // becomes 3 and -2.5 becomes -3.
    const double rounded = product > 0 ? product + 0.5 : product - 0.5;
    BObj::INT64 rest = static_cast<BObj::INT64>(rounded);
    rest = rest < 0 ? -rest : rest;
    // The sign comes from the value, not from the rounded number, so -0.001 with 2 decimals and
    // dropped zeros gives "-0".
    const bool isNegative = value < 0;
    const bool isShort = dropTrailingZeros || decimals == 0;
    if(isShort && rest == 0) {
        return isNegative ? MinusZeroText : ZeroText;
    }
    if(isShort && rest == power) {
        return isNegative ? MinusOneText : OneText;
    }
    // Digits from the right.
    std::u16string text;
    bool hasFraction = false;
    for(int i = 0; i < decimals; i++) {
        const int digit = static_cast<int>(rest % 10);
        rest /= 10;
        // Digits come from the right, so zeros met before the first written digit are the trailing
        // ones. The inner zero of 1.05 stays because the 5 has already set hasFraction.
        if(digit == 0 && !hasFraction && isShort) {
            continue;
        }
        text += static_cast<char16_t>(u'0' + digit);
        hasFraction = true;
    }
    if(hasFraction) {
        text += u'.';
    }
    // Runs at least once, so 0.5 still gets its "0" before the point.
    do {
        text += static_cast<char16_t>(u'0' + rest % 10);
        rest /= 10;
    } while(rest > 0);
    if(isNegative) {
        text += u'-';
    }
    std::reverse(text.begin(), text.end());
    return BObj::CUnicodeString(std::move(text));
}

// Drops trailing zero decimals (and a bare separator) of a number; a text
// with anything but digits after its separator stays whole.
void DropTrailingZeros(std::u16string& text)
{
    std::size_t point = text.find(u'.');
    if(point == std::u16string::npos) {
        point = text.find(u',');
    }
    if(point == std::u16string::npos) {
        return;
    }
    const bool allDigits = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(point) + 1, text.end(),
        [](char16_t ch) { return ch >= u'0' && ch <= u'9'; });
    if(!allDigits) {
        return;
    }
    std::size_t end = text.size();
    // Stopping at the separator protects the integer part: "3000.00" becomes "3000", not "3".
    while(end > point + 1 && text[end - 1] == u'0') {
        end--;
    }
    if(end == point + 1) {
        end = point;
    }
    text.resize(end);
}

BObj::CUnicodeString GeneralDoubleToString(double value, int decimals, bool dropTrailingZeros)
{
    std::u16string text = BObj::Sprintf(u"%.*f", decimals, value).Str();
    std::replace(text.begin(), text.end(), u',', u'.');
    if(dropTrailingZeros) {
        DropTrailingZeros(text);
    }
    return BObj::CUnicodeString(std::move(text));
}

BObj::CUnicodeString DecodeUtf16(const BObj::BYTE* bytes, int length, bool isBigEndian)
{
    std::u16string text;
    text.reserve(static_cast<std::size_t>(length / 2));
    // An odd last byte has no partner and is left out.
    for(int i = 0; i + 1 < length; i += 2) {
        const unsigned first = bytes[i];
        const unsigned second = bytes[i + 1];
        char16_t unit = static_cast<char16_t>(isBigEndian ? (first << 8) | second : (second << 8) | first);
        text += unit == 0 ? u' ' : unit;
    }
    return BObj::CUnicodeString(std::move(text));
}

BObj::CUnicodeString DecodeBytes(const std::vector<BObj::BYTE>& bytes)
{
    BObj::CUnicodeString text;
    DecodeText(bytes.data(), static_cast<int>(bytes.size()), text);
    return text;
}

} // namespace

BObj::CUnicodeString DoubleToString(double value, int decimals, bool dropTrailingZeros)
{
    BObjAssert(decimals >= 0);
    // NaN fails this comparison and takes the printf path, as infinities do. The decimals bound
    // also guards the index into PowersOfTen.
    if(decimals <= MaxExactDecimals && std::fabs(value) <= MaxExactValue) {
        return ExactDoubleToString(value, decimals, dropTrailingZeros);
    }
    return GeneralDoubleToString(value, decimals, dropTrailingZeros);
}

bool DecodeText(const void* bytes, int length, BObj::CUnicodeString& result)
{
    BObjAssert(length >= 0);
    BObjAssert(bytes != nullptr || length == 0);
    const auto* data = static_cast<const BObj::BYTE*>(bytes);
    if(length >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        result = DecodeUtf16(data + 2, length - 2, false);
        return true;
    }
    if(length >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        result = DecodeUtf16(data + 2, length - 2, true);
        return true;
    }
    int first = 0;
    int codePage = 0;
    if(length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        first = 3;
        codePage = 65001;
    }
    std::string text = length > first ? std::string(reinterpret_cast<const char*>(data) + first,
        static_cast<std::size_t>(length - first)) : std::string();
    // Done before the comparison below, so zero bytes alone do not make the result false.
    std::replace(text.begin(), text.end(), '\0', ' ');
    result = BObj::CString(text).CreateUnicodeString(codePage);
    // Both code pages are UTF-8 here: the conversion lost nothing exactly
    // when it converts back to the same bytes.
    return BObj::Utf16ToUtf8(result.Str()) == text;
}

BObj::CUnicodeString ReadTextFile(BObj::CBaseFile* file)
{
    BObjAssert(file != nullptr);
    if(file->GetLength() < 0) {
        return ReadTextStream(file);
    }
    std::vector<BObj::BYTE> bytes(static_cast<std::size_t>(file->GetLength32()), 0);
    const int count = bytes.empty() ? 0 : file->Read(bytes.data(), static_cast<int>(bytes.size()));
    // Cuts the buffer to what was read, as leftover zero bytes would decode to spaces. A negative
    // count leaves an empty text.
    bytes.resize(static_cast<std::size_t>(std::max(count, 0)));
    return DecodeBytes(bytes);
}

BObj::CUnicodeString ReadTextStream(BObj::CBaseFile* file)
{
    BObjAssert(file != nullptr);
    std::vector<BObj::BYTE> bytes;
    // A short block does not end the loop; a count of zero or less does. Decoding waits for the
    // end because a character may straddle two blocks and a byte-order mark counts just at the
    // very start.
    for(;;) {
        const std::size_t end = bytes.size();
        bytes.resize(end + StreamBlockSize);
        const int count = file->Read(bytes.data() + end, StreamBlockSize);
        bytes.resize(end + static_cast<std::size_t>(std::max(count, 0)));
        if(count <= 0) {
            break;
        }
    }
    return DecodeBytes(bytes);
}

} // namespace Zentrope

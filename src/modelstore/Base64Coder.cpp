/*
 * Turns Base64 text into bytes, four characters at a time, through a character-to-value table that
 * InitDecodingTable fills and Decode only reads.
 */
#include "modelstore/Base64Coder.h"
#include "brioobj/Errors.h"
#include <algorithm>

void CBase64Coder::InitDecodingTable()
{
    BObjAssert(alphabet.Length() == 64);
    std::fill(std::begin(decodingTable), std::end(decodingTable), -1);
    for(int i = 0; i < 64; i++) {
        const auto ch = static_cast<unsigned char>(alphabet[i]);
        // Relies on the fill above: an entry other than -1 means the alphabet repeats a character.
        BObjAssert(ch < 0x80 && decodingTable[ch] == -1);
        decodingTable[ch] = i;
    }
    if(padding != 0) {
        BObjAssert(static_cast<unsigned char>(padding) < 0x80 && valueOf(padding) == -1);
    }
    tableReady = true;
}

bool CBase64Coder::Decode(const BObj::CString& text, BObj::CBaseFile& output) const
{
    BObjAssert(tableReady);
    const int length = text.Length();
    // Empty text passes and gives true with nothing written.
    if(length % 4 != 0) {
        return false;
    }
    const char* chars = text.Ptr();
    for(int group = 0; group < length; group += 4) {
        const char* c = chars + group;
        const bool last = group + 4 == length;
        int count = 3;
        // Padding counts only at the end of the last group; elsewhere valueOf gives -1 for it and
        // the decode fails.
        if(last && padding != 0 && c[2] == padding) {
            if(c[3] != padding) {
                return false;
            }
            count = 1;
        } else if(last && padding != 0 && c[3] == padding) {
            count = 2;
        }
        unsigned value = 0;
        for(int i = 0; i < 4; i++) {
            // A group of count bytes needs count + 1 digits, the rest are zero: with the standard
            // alphabet "QQ==" has count 1, value 0x410000 and the single byte 0x41.
            const int digit = i <= count ? valueOf(c[i]) : 0;
            if(digit < 0) {
                return false;
            }
            value = value << 6 | static_cast<unsigned>(digit);
        }
        const unsigned char bytes[3] = {static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
        output.Write(bytes, count);
    }
    return true;
}

// Text quoted into a one-line message, with its control characters written
// out ("\0" for a NUL byte, "\xNN" for the others): a value read from a file
// may hold line breaks, the message must not.
#pragma once
#include <string>
#include <string_view>

namespace Host {

inline std::string VisibleText(std::string_view text)
{
    static const char digits[] = "0123456789abcdef";
    std::string visible;
    for(const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if(byte == 0) {
            visible += "\\0";
        } else if(byte < 0x20 || byte == 0x7f) {
            visible += "\\x";
            visible += digits[byte >> 4];
            visible += digits[byte & 0xf];
        } else {
            visible += ch;
        }
    }
    return visible;
}

} // namespace Host

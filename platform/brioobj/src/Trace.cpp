/*
 * Formats printf-style text for narrow and UTF-16 formats and sends trace messages to an installed
 * sink or to stderr. Both kinds of format go through one formatter that collects UTF-8, parses
 * each conversion itself and leaves the final rendering to snprintf; the result is converted to
 * the caller's string type afterwards. The variadic functions carry a formatting failure past
 * va_end before throwing it. The sink is shared by all threads and is read and replaced under one
 * lock.
 */
#include "brioobj/Trace.h"
#include "brioobj/Errors.h"
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>

namespace BObj {

namespace {

// The terminating zero is the only bound, so test AtEnd before calling Next.
template<class Char>
struct CFormatReader {
    const Char* p;
    bool AtEnd() const { return *p == 0; }
    Char Peek() const { return *p; }
    Char Next() { return *p++; }
};

// Formats one already-parsed conversion with the C library.
template<class T>
void AppendC(std::string& out, const std::string& spec, T value)
{
    char small[128];
    // snprintf returns the full length without the terminating zero: 127 fits the small buffer,
    // while 128 was truncated and is formatted again at the exact size.
    const int n = std::snprintf(small, sizeof(small), spec.c_str(), value);
    if(n < 0) {
        GenerateInternalErrorHere();
    }
    if(static_cast<std::size_t>(n) < sizeof(small)) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    out.append(big.data(), static_cast<std::size_t>(n));
}

std::string CodeUnitToUtf8(int ch, bool wide)
{
    // A narrow character is passed on as a raw byte, whatever its value.
    if(!wide) {
        return std::string(1, static_cast<char>(ch));
    }
    const char16_t unit = static_cast<char16_t>(ch);
    return Utf16ToUtf8(std::u16string_view(&unit, 1));
}

// The formatter: the output is collected as UTF-8.
template<class Char>
std::string FormatUtf8(const Char* format, va_list args)
{
    constexpr bool wideFormat = sizeof(Char) == 2;
    std::string out;
    if(format == nullptr) {
        return out;
    }
    CFormatReader<Char> in{format};
    while(!in.AtEnd()) {
        const Char c = in.Next();
        if(c != '%') {
            if constexpr(wideFormat) {
                const char16_t unit = static_cast<char16_t>(c);
                // Keep surrogate pairs together.
                if(unit >= 0xD800 && unit <= 0xDBFF && !in.AtEnd()) {
                    // U+1F600 arrives as the units D83D DE00, and neither half alone is a
                    // character that can be converted.
                    const char16_t pair[2] = {unit, static_cast<char16_t>(in.Next())};
                    out += Utf16ToUtf8(std::u16string_view(pair, 2));
                } else {
                    out += Utf16ToUtf8(std::u16string_view(&unit, 1));
                }
            } else {
                out += static_cast<char>(c);
            }
            continue;
        }
        std::string spec = "%";
        // The cast keeps only the low byte, so U+0130 would pass for '0'; the comparison with 128
        // rejects it.
        while(!in.AtEnd() && std::strchr("-+ #0", static_cast<char>(in.Peek())) != nullptr && in.Peek() < 128) {
            spec += static_cast<char>(in.Next());
        }
        auto readNumber = [&](bool allowStar) {
            if(allowStar && !in.AtEnd() && in.Peek() == '*') {
                in.Next();
                // The star's argument is taken here, ahead of the value, and written out as
                // digits, so snprintf needs just one argument: "%*d" with 5 and 42 becomes "%5d"
                // with 42. A width of -5 gives "%-5d", which aligns left as in C.
                spec += std::to_string(va_arg(args, int));
                return;
            }
            while(!in.AtEnd() && in.Peek() >= '0' && in.Peek() <= '9') {
                spec += static_cast<char>(in.Next());
            }
        };
        readNumber(true);
        if(!in.AtEnd() && in.Peek() == '.') {
            spec += static_cast<char>(in.Next());
            readNumber(true);
        }
        std::string length;
        while(!in.AtEnd() && std::strchr("hlLzjtq", static_cast<char>(in.Peek())) != nullptr && in.Peek() < 128) {
            length += static_cast<char>(in.Next());
        }
        if(in.AtEnd()) {
            // A format that ends inside a conversion is copied as it stands, so "50%" prints
            // "50%".
            out += spec + length;
            break;
        }
        const char conv = static_cast<char>(in.Next());
        switch(conv) {
        case '%':
            out += '%';
            break;
        case 's': {
            // A plain %s follows the format: UTF-16 in a wide one, bytes in a narrow one. An "l"
            // selects UTF-16 and an "h" bytes in either. The argument must match, since its type
            // cannot be checked here.
            const bool wideArg = length == "l" || length == "w" || (wideFormat && length != "h");
            std::string text;
            if(wideArg) {
                const char16_t* s = va_arg(args, const char16_t*);
                text = s ? Utf16ToUtf8(s) : "(null)";
            } else {
                const char* s = va_arg(args, const char*);
                text = s ? s : "(null)";
            }
            AppendC(out, spec + "s", text.c_str());
            break;
        }
        case 'c':
        case 'C': {
            const int ch = va_arg(args, int);
            const bool wideArg = conv == 'C' || length == "l" || (wideFormat && length != "h");
            // Rendered as a string because one UTF-16 unit can take up to three UTF-8 bytes. A
            // zero character therefore adds nothing but padding.
            AppendC(out, spec + "s", CodeUnitToUtf8(ch, wideArg).c_str());
            break;
        }
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': {
            const std::string s = spec;
            const bool isSigned = conv == 'd' || conv == 'i';
            if(length == "ll" || length == "q") {
                if(isSigned) AppendC(out, s + "ll" + conv, va_arg(args, long long));
                else AppendC(out, s + "ll" + conv, va_arg(args, unsigned long long));
            } else if(length == "l" || length == "z" || length == "j" || length == "t") {
                if(isSigned) AppendC(out, s + "l" + conv, va_arg(args, long));
                else AppendC(out, s + "l" + conv, va_arg(args, unsigned long));
            } else if(length == "h") {
                // Variadic calls promote short to int, so it is fetched as int and then narrowed:
                // 70000 prints as 4464.
                if(isSigned) AppendC(out, s + conv, static_cast<short>(va_arg(args, int)));
                else AppendC(out, s + conv, static_cast<unsigned short>(va_arg(args, unsigned)));
            } else if(length == "hh") {
                if(isSigned) AppendC(out, s + conv, static_cast<signed char>(va_arg(args, int)));
                else AppendC(out, s + conv, static_cast<unsigned char>(va_arg(args, unsigned)));
            } else {
                if(isSigned) AppendC(out, s + conv, va_arg(args, int));
                else AppendC(out, s + conv, va_arg(args, unsigned));
            }
            break;
        }
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            if(length == "L") AppendC(out, spec + "L" + conv, va_arg(args, long double));
            else AppendC(out, spec + conv, va_arg(args, double));
            break;
        case 'p':
            AppendC(out, spec + "p", va_arg(args, void*));
            break;
        default:
            // %n and unknown conversions are refused: they would read or
            // write through arguments the caller did not mean.
            GenerateInternalErrorHere();
        }
    }
    return out;
}

// The mutex is never destroyed, so code that traces during static destruction can still lock it.
// The sink below is kept the same way.
std::mutex& TraceLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

TTraceSink& Sink()
{
    static TTraceSink* sink = new TTraceSink;
    return *sink;
}

void WriteTrace(const CUnicodeString& text)
{
    TTraceSink sink;
    {
        std::lock_guard<std::mutex> guard(TraceLock());
        // The sink is copied under the lock but called outside it: one that traces or replaces the
        // sink itself would otherwise lock this non-recursive mutex twice. A replaced sink may
        // therefore still receive a message already under way.
        sink = Sink();
    }
    if(sink) {
        sink(text);
        return;
    }
    std::string line = text.CreateString().Str();
    // Only stderr output gets a newline added; a sink receives the text as formatted.
    if(line.empty() || line.back() != '\n') {
        line += '\n';
    }
    // One write under the lock keeps lines from different threads apart.
    std::lock_guard<std::mutex> guard(TraceLock());
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

CUnicodeString VSprintf(const char16_t* format, va_list args)
{
    return CUnicodeString(Utf8ToUtf16(FormatUtf8(format, args)));
}

CString VSprintf(const char* format, va_list args)
{
    return CString(FormatUtf8(format, args));
}

namespace {

// Formats into `result`; a failure is handed back instead of thrown, so that
// the variadic caller reaches its own va_end before rethrowing it.
template<class TResult, class TChar>
std::exception_ptr FormatCaught(TResult& result, const TChar* format, va_list args) noexcept
{
    try {
        result = VSprintf(format, args);
        return nullptr;
    } catch(...) {
        return std::current_exception();
    }
}

// Call this only after va_end, since it may leave the caller by exception.
template<class TResult>
TResult Rethrown(TResult result, const std::exception_ptr& failure)
{
    if(failure != nullptr) {
        std::rethrow_exception(failure);
    }
    return result;
}

} // namespace

CUnicodeString Sprintf(const char16_t* format, ...)
{
    CUnicodeString result;
    va_list args;
    va_start(args, format);
    const std::exception_ptr failure = FormatCaught(result, format, args);
    va_end(args);
    return Rethrown(std::move(result), failure);
}

CString Sprintf(const char* format, ...)
{
    CString result;
    va_list args;
    va_start(args, format);
    const std::exception_ptr failure = FormatCaught(result, format, args);
    va_end(args);
    return Rethrown(std::move(result), failure);
}

void Trace(const char16_t* format, ...)
{
    CUnicodeString text;
    va_list args;
    va_start(args, format);
    const std::exception_ptr failure = FormatCaught(text, format, args);
    va_end(args);
    // A failed format throws here, before any part of the message reaches the sink or stderr.
    WriteTrace(Rethrown(std::move(text), failure));
}

void Trace(const char* format, ...)
{
    CString text;
    va_list args;
    va_start(args, format);
    const std::exception_ptr failure = FormatCaught(text, format, args);
    va_end(args);
    WriteTrace(Rethrown(std::move(text), failure).CreateUnicodeString());
}

// Returns the former sink so that the caller can restore it. An empty one sends messages to stderr
// again.
TTraceSink SetTraceSink(TTraceSink sink)
{
    std::lock_guard<std::mutex> guard(TraceLock());
    TTraceSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

} // namespace BObj

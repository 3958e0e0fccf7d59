// CArchive: the stored form of objects over a byte stream.
//
// An archive either stores (writes) or loads (reads). Every record has one
// fixed byte form, documented in docs/archive-format.md. Bad stored data of
// any kind (a truncated stream, a negative count or a count larger than the
// rest of the stream could hold, a bool byte of 2 or more, an unknown class
// name, a version outside the accepted range) raises ERR_BAD_ARCHIVE with the
// archive's name as its parameter; loading never reads past the end of the
// stream and allocates only what the stream can still hold.
#pragma once
#include "brioobj/BaseFile.h"
#include "brioobj/Errors.h"
#include "brioobj/Ptr.h"
#include "brioobj/String.h"
#include <bit>
#include <memory>
#include <type_traits>

namespace BObj {

class BOBJ_EXPORT CArchive {
public:
    enum TDirection {
        Loading,
        Storing,
    };
    static constexpr int DefaultBufferSize = 4096;
    // Polymorphic objects nested deeper than this in a loaded archive are bad
    // data (they would only exhaust the stack).
    static constexpr int MaxObjectNesting = 1000;

    // The archive does not own the stream, which must outlive it. The
    // archive's name is the stream's name.
    CArchive(CBaseFile& file, TDirection direction, int bufferSize = DefaultBufferSize);
    // Closes the archive (a storing archive writes out its buffer).
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return direction == Loading; }
    bool IsStoring() const { return direction == Storing; }
    const CUnicodeString& GetName() const { return name; }
    CBaseFile& GetFile() const { return file; }

    // Storing: writes the buffer to the stream and flushes the stream.
    // Loading: nothing (the archive may have read ahead of what it returned).
    void Flush();
    // Flushes and detaches from the stream; any later operation is an
    // internal error. Closing twice does nothing.
    void Close();

    // Raw bytes: written as they are; reading yields exactly `size` bytes or
    // raises ERR_BAD_ARCHIVE.
    void Write(const void* data, int size);
    void Read(void* data, int size);

    // The version record. Storing writes `current` and returns it; loading
    // returns the stored version, which must lie in [minimum, current].
    int SerializeVersion(int current, int minimum = 0);

    // The compact integer: one byte for -1 and for 0..253, five otherwise.
    void WriteSmallValue(int value);
    int ReadSmallValue();

    // The external-name form of a class name (a Unicode string).
    void WriteExternalName(const CUnicodeString& externalName);
    CUnicodeString ReadExternalName();

    // A polymorphic object: its registered class name and its own stored
    // form, or the null marker. Storing an object of an unregistered class is
    // an internal error; loading creates the object by name (an unknown name
    // is bad data) and lets it load itself.
    void WriteObject(IObject* object);
    CPtr<IObject> ReadObject();

    // Numbers little-endian in their own size (int 4, INT64 8, float 4,
    // double 8, short 2, char 1, ...); bool is one byte 0 or 1.
    template<class T> requires std::is_arithmetic_v<T>
    CArchive& operator<<(T value);
    template<class T> requires std::is_arithmetic_v<T>
    CArchive& operator>>(T& value);

    // 8-bit strings (bytes as held) and Unicode strings (UTF-16 units).
    CArchive& operator<<(const CString& text);
    CArchive& operator>>(CString& text);
    CArchive& operator<<(const CUnicodeString& text);
    CArchive& operator>>(CUnicodeString& text);
    CArchive& operator<<(const char* text) { return *this << CString(text); }
    CArchive& operator<<(const char16_t* text) { return *this << CUnicodeString(text); }

    template<class T>
    CArchive& operator<<(const CPtr<T>& object)
    {
        WriteObject(object.Ptr());
        return *this;
    }
    CArchive& operator>>(CPtr<IObject>& object)
    {
        object = ReadObject();
        return *this;
    }

    // Stores or loads the value, by the archive's direction.
    template<class T>
    void Serialize(T& value)
    {
        if(IsStoring()) {
            *this << value;
        } else {
            *this >> value;
        }
    }

    // Raises ERR_BAD_ARCHIVE with the archive's name.
    [[noreturn]] void GenerateBadArchive() const;
    // Loading: the bytes the archive can still yield, or -1 when the stream
    // cannot tell.
    INT64 RemainingBytes();
    // Loading: raises ERR_BAD_ARCHIVE when the stream holds any byte after
    // what was read, so that a stored object followed by anything else (junk
    // appended, two files joined) is refused. Reads at most one byte more.
    void CheckAtEnd();
    // Loading: raises ERR_BAD_ARCHIVE when a stored count is negative or when
    // `count` items of at least `minimumItemBytes` each exceed the rest of
    // the stream.
    void CheckStoredCount(INT64 count, int minimumItemBytes);

private:
    CBaseFile& file;
    const TDirection direction;
    const CUnicodeString name;
    const int bufferSize;
    std::unique_ptr<BYTE[]> buffer;
    int current = 0; // next byte of the buffer
    int end = 0; // loading: the end of the buffered bytes
    bool closed = false;
    INT64 fileRemaining = -2; // loading: bytes left in the stream; -1 unknown, -2 not asked yet
    int objectNesting = 0;

    void checkStoring() const;
    void checkLoading() const;
    void flushBuffer();
    int readFromFile(BYTE* data, int size);
    void readChunked(std::string& bytes, INT64 size);
};

namespace ArchiveDetail {

template<class T>
using TBits = std::conditional_t<sizeof(T) == 1, std::uint8_t,
    std::conditional_t<sizeof(T) == 2, std::uint16_t,
    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

} // namespace ArchiveDetail

template<class T> requires std::is_arithmetic_v<T>
CArchive& CArchive::operator<<(T value)
{
    static_assert(sizeof(T) <= 8, "no stored form for this number type");
    if constexpr(std::is_same_v<T, bool>) {
        const BYTE byte = value ? 1 : 0;
        Write(&byte, 1);
    } else {
        auto bits = std::bit_cast<ArchiveDetail::TBits<T>>(value);
        BYTE bytes[sizeof(T)];
        for(std::size_t i = 0; i < sizeof(T); ++i) {
            bytes[i] = static_cast<BYTE>(bits >> (8 * i));
        }
        Write(bytes, sizeof(T));
    }
    return *this;
}

template<class T> requires std::is_arithmetic_v<T>
CArchive& CArchive::operator>>(T& value)
{
    static_assert(sizeof(T) <= 8, "no stored form for this number type");
    BYTE bytes[sizeof(T)];
    Read(bytes, sizeof(T));
    if constexpr(std::is_same_v<T, bool>) {
        if(bytes[0] > 1) {
            GenerateBadArchive();
        }
        value = bytes[0] == 1;
    } else {
        ArchiveDetail::TBits<T> bits = 0;
        for(std::size_t i = 0; i < sizeof(T); ++i) {
            bits |= static_cast<ArchiveDetail::TBits<T>>(static_cast<ArchiveDetail::TBits<T>>(bytes[i]) << (8 * i));
        }
        value = std::bit_cast<T>(bits);
    }
    return *this;
}

} // namespace BObj

#include "brioobj/ArrayArchive.h"

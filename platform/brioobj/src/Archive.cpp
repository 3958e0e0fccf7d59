#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include <typeinfo>

namespace BObj {

namespace {

// Compact integer tags: bytes 0x00..0xFD are the values 0..253 themselves.
constexpr BYTE smallValueMaxDirect = 0xFD;
constexpr BYTE smallValueLongTag = 0xFE;
constexpr BYTE smallValueMinusOne = 0xFF;

// Long strings and byte runs are read in steps of this size, so that memory
// grows only with bytes that really arrive.
constexpr INT64 readStep = 1 << 16;

} // namespace

CArchive::CArchive(CBaseFile& file_, TDirection direction_, int bufferSize_) :
    file(file_), direction(direction_), name(file_.GetFileName()), bufferSize(bufferSize_)
{
    BObjAssert(direction == Loading || direction == Storing);
    BObjAssert(bufferSize > 0);
    buffer.reset(new BYTE[static_cast<std::size_t>(bufferSize)]);
}

CArchive::~CArchive()
{
    try {
        Close();
    } catch(const std::exception& e) {
        TraceDestructorException("CArchive", e);
    }
}

void CArchive::Flush()
{
    BObjAssert(!closed);
    if(IsStoring()) {
        flushBuffer();
        file.Flush();
    }
}

void CArchive::Close()
{
    if(closed) {
        return;
    }
    closed = true;
    if(IsStoring()) {
        flushBuffer();
    }
}

void CArchive::Write(const void* data, int size)
{
    checkStoring();
    BObjAssert(size >= 0 && (data != nullptr || size == 0));
    const BYTE* in = static_cast<const BYTE*>(data);
    while(size > 0) {
        if(current == bufferSize) {
            flushBuffer();
        }
        if(current == 0 && size >= bufferSize) {
            // Nothing buffered and more than a buffer to write: straight to the stream.
            file.Write(in, size);
            return;
        }
        const int n = std::min(size, bufferSize - current);
        std::memcpy(buffer.get() + current, in, static_cast<std::size_t>(n));
        current += n;
        in += n;
        size -= n;
    }
}

void CArchive::Read(void* data, int size)
{
    checkLoading();
    BObjAssert(size >= 0 && (data != nullptr || size == 0));
    BYTE* out = static_cast<BYTE*>(data);
    while(size > 0) {
        if(current < end) {
            const int n = std::min(size, end - current);
            std::memcpy(out, buffer.get() + current, static_cast<std::size_t>(n));
            current += n;
            out += n;
            size -= n;
        } else if(size >= bufferSize) {
            // The buffer is exhausted and the request is larger: straight from the stream.
            if(readFromFile(out, size) != size) {
                GenerateBadArchive();
            }
            return;
        } else {
            current = 0;
            end = readFromFile(buffer.get(), bufferSize);
            if(end == 0) {
                GenerateBadArchive();
            }
        }
    }
}

int CArchive::SerializeVersion(int currentVersion, int minimumVersion)
{
    BObjAssert(minimumVersion >= 0 && minimumVersion <= currentVersion);
    if(IsStoring()) {
        WriteSmallValue(currentVersion);
        return currentVersion;
    }
    const int stored = ReadSmallValue();
    if(stored < minimumVersion || stored > currentVersion) {
        GenerateBadArchive();
    }
    return stored;
}

void CArchive::WriteSmallValue(int value)
{
    if(value == -1) {
        *this << smallValueMinusOne;
    } else if(value >= 0 && value <= smallValueMaxDirect) {
        *this << static_cast<BYTE>(value);
    } else {
        *this << smallValueLongTag << value;
    }
}

int CArchive::ReadSmallValue()
{
    BYTE tag = 0;
    *this >> tag;
    if(tag <= smallValueMaxDirect) {
        return tag;
    }
    if(tag == smallValueMinusOne) {
        return -1;
    }
    int value = 0;
    *this >> value;
    return value;
}

CArchive& CArchive::operator<<(const CString& text)
{
    WriteSmallValue(text.Length());
    Write(text.Ptr(), text.Length());
    return *this;
}

CArchive& CArchive::operator>>(CString& text)
{
    const int length = ReadSmallValue();
    CheckStoredCount(length, 1);
    std::string bytes;
    readChunked(bytes, length);
    text = CString(std::move(bytes));
    return *this;
}

CArchive& CArchive::operator<<(const CUnicodeString& text)
{
    const int length = text.Length();
    WriteSmallValue(length);
    BYTE units[512];
    for(int done = 0; done < length;) {
        const int n = std::min(length - done, static_cast<int>(sizeof(units) / 2));
        for(int i = 0; i < n; ++i) {
            const char16_t unit = text.Str()[static_cast<std::size_t>(done + i)];
            units[2 * i] = static_cast<BYTE>(unit);
            units[2 * i + 1] = static_cast<BYTE>(unit >> 8);
        }
        Write(units, 2 * n);
        done += n;
    }
    return *this;
}

CArchive& CArchive::operator>>(CUnicodeString& text)
{
    const int length = ReadSmallValue();
    CheckStoredCount(length, 2);
    std::string bytes;
    readChunked(bytes, 2 * static_cast<INT64>(length));
    std::u16string units(static_cast<std::size_t>(length), u'\0');
    for(std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<BYTE>(bytes[2 * i]) | (static_cast<BYTE>(bytes[2 * i + 1]) << 8));
    }
    text = CUnicodeString(std::move(units));
    return *this;
}

void CArchive::WriteExternalName(const CUnicodeString& externalName)
{
    *this << externalName;
}

CUnicodeString CArchive::ReadExternalName()
{
    CUnicodeString externalName;
    *this >> externalName;
    return externalName;
}

void CArchive::WriteObject(IObject* object)
{
    checkStoring();
    if(object == nullptr) {
        *this << CString();
        return;
    }
    const CUnicodeString className = GetRegisteredClassName(typeid(*object));
    // Only a registered class can be created again when the archive is loaded.
    BObjAssert(!className.IsEmpty());
    *this << className.CreateString(65001);
    object->Serialize(*this);
}

CPtr<IObject> CArchive::ReadObject()
{
    checkLoading();
    CString className;
    *this >> className;
    if(className.IsEmpty()) {
        return nullptr;
    }
    if(objectNesting >= MaxObjectNesting) {
        GenerateBadArchive();
    }
    CPtr<IObject> object = DoCreateObject(className.CreateUnicodeString(65001));
    if(object.IsNull()) {
        GenerateBadArchive();
    }
    ++objectNesting;
    try {
        object->Serialize(*this);
    } catch(...) {
        --objectNesting;
        throw;
    }
    --objectNesting;
    return object;
}

void CArchive::GenerateBadArchive() const
{
    GenerateCheck(ERR_BAD_ARCHIVE, name);
}

INT64 CArchive::RemainingBytes()
{
    checkLoading();
    if(fileRemaining == -2) {
        const INT64 length = file.GetLength();
        fileRemaining = length < 0 ? -1 : std::max<INT64>(length - file.GetPosition(), 0);
    }
    return fileRemaining < 0 ? -1 : fileRemaining + (end - current);
}

void CArchive::CheckAtEnd()
{
    checkLoading();
    if(current < end) {
        GenerateBadArchive();
    }
    BYTE next = 0;
    if(readFromFile(&next, 1) != 0) {
        GenerateBadArchive();
    }
}

void CArchive::CheckStoredCount(INT64 count, int minimumItemBytes)
{
    BObjAssert(minimumItemBytes >= 0);
    if(count < 0) {
        GenerateBadArchive();
    }
    const INT64 remaining = RemainingBytes();
    if(remaining >= 0 && minimumItemBytes > 0 && count > remaining / minimumItemBytes) {
        GenerateBadArchive();
    }
}

void CArchive::checkStoring() const
{
    BObjAssert(!closed && IsStoring());
}

void CArchive::checkLoading() const
{
    BObjAssert(!closed && IsLoading());
}

void CArchive::flushBuffer()
{
    if(current > 0) {
        const int n = current;
        current = 0;
        file.Write(buffer.get(), n);
    }
}

int CArchive::readFromFile(BYTE* data, int size)
{
    int done = 0;
    while(done < size) {
        const int got = file.Read(data + done, size - done);
        BObjAssert(got >= 0 && got <= size - done);
        if(got == 0) {
            break;
        }
        done += got;
    }
    if(fileRemaining >= 0) {
        fileRemaining = std::max<INT64>(fileRemaining - done, 0);
    }
    return done;
}

void CArchive::readChunked(std::string& bytes, INT64 size)
{
    bytes.clear();
    while(static_cast<INT64>(bytes.size()) < size) {
        const std::size_t done = bytes.size();
        const INT64 n = std::min(size - static_cast<INT64>(done), readStep);
        bytes.resize(done + static_cast<std::size_t>(n));
        Read(bytes.data() + done, static_cast<int>(n));
    }
}

} // namespace BObj

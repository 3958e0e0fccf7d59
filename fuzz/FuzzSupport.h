// What every fuzz target shares: the verdict on an exception, the round trip
// of a loaded object, and a scratch folder for readers that only take paths.
//
// Bad stored data is the expected answer to most inputs: any foundation
// error that is not an internal error (a check error such as
// ERR_BAD_ARCHIVE, a file or memory exception) ends the input as handled.
// An internal error means stored bytes broke a precondition of the code
// that read or used them: the target aborts so the fuzzer records the input.
// Every other exception escapes and ends the process as well.
#pragma once
#include "brioobj/BaseFile.h"
#include "brioobj/Errors.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace BObj {
class IObject;
}

namespace Fuzz {

template<class TAction>
void RunGuarded(TAction&& action)
{
    try {
        action();
    } catch(const BObj::CInternalError& e) {
        std::fprintf(stderr, "internal error raised from stored bytes: %s, line %d\n", e.Source().c_str(), e.Line());
        std::abort();
    } catch(const BObj::CException&) {
        // Refused as bad data.
    }
}

// The object an archive of the bytes holds (null for the null object);
// errors name the file.
BObj::CPtr<BObj::IObject> ReadStoredObject(const std::uint8_t* data, std::size_t size, const char16_t* fileName);

// The body of a target over stored objects: hands the object the bytes hold
// to `use` when it is a T, guarded as RunGuarded is. Inputs beyond an int's
// range are skipped.
template<class T, class TUse>
void UseStoredObject(const std::uint8_t* data, std::size_t size, const char16_t* fileName, TUse&& use)
{
    if(size > INT_MAX) {
        return;
    }
    RunGuarded([&] {
        const BObj::CPtr<BObj::IObject> object = ReadStoredObject(data, size, fileName);
        if(T* loaded = dynamic_cast<T*>(object.Ptr())) {
            use(*loaded);
        }
    });
}

// The same for a file of the host (BObj::ReadObjectFile: the plain or the
// checked form of one object, nothing after it).
BObj::CPtr<BObj::IObject> ReadHostFile(const std::uint8_t* data, std::size_t size, const char16_t* fileName);

template<class T, class TUse>
void UseHostFile(const std::uint8_t* data, std::size_t size, const char16_t* fileName, TUse&& use)
{
    if(size > INT_MAX) {
        return;
    }
    RunGuarded([&] {
        const BObj::CPtr<BObj::IObject> object = ReadHostFile(data, size, fileName);
        if(T* loaded = dynamic_cast<T*>(object.Ptr())) {
            use(*loaded);
        }
    });
}

// Stores a loaded object and loads the stored bytes back; the round trip of
// something that loaded must not fail (aborts when it does).
void CheckStoresAndReloads(BObj::IObject& object);

// This process's own scratch folder (made once, removed at exit).
std::string ScratchFolder();
// A file of the scratch folder that holds the bytes; the same path on every
// call with the same name.
std::string WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size);

// A folder of the scratch folder made anew with the files the bytes hold:
// every file but the last is a 4-byte little-endian length (cut to what is
// left) and its bytes; the last file takes the rest. A name of null leaves
// that file out (its bytes are still taken). Returns the folder's path.
std::string WriteScratchFolder(const char* folder, const std::uint8_t* data, std::size_t size,
                               std::initializer_list<const char*> names);

// Reads the file from its position in blocks, at most `maxBytes` of it: a
// small input may stand for far more data, which the readers stream.
void ReadSome(BObj::CBaseFile& file, int maxBytes = 1 << 20);

inline BObj::CUnicodeString Utf16Path(const std::string& path)
{
    return BObj::CUnicodeString(BObj::Utf8ToUtf16(path));
}

} // namespace Fuzz

/*
 * Turns raw input bytes into what readers take: files and folders under one scratch directory per
 * process, or an object loaded from memory. The path writers build on ScratchFolder, so the
 * directory appears at first use. A write that fails aborts, so it can't pass for a refused input.
 * The loaders let archive errors escape to the caller's RunGuarded, while the round trip turns a
 * check error on reload into an abort.
 */
#include "FuzzSupport.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/ObjectFile.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace Fuzz {

namespace {

struct CScratch {
    std::string Folder;
    CScratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ia-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the string must be writable and holds the real
        // path afterwards.
        if(mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        Folder = pattern;
    }
    ~CScratch()
    {
        // With an error code, a failed removal can't throw out of the destructor and terminate the
        // process at exit.
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }
};

} // namespace

std::string ScratchFolder()
{
    static CScratch scratch;
    return scratch.Folder;
}

std::string WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = ScratchFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if(!out) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

std::string WriteScratchFolder(const char* folder, const std::uint8_t* data, std::size_t size,
                               std::initializer_list<const char*> names)
{
    const std::string path = ScratchFolder() + "/" + folder;
    // Files of an earlier input must go, or a name left out by null could still be found on disk.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    std::size_t at = 0;
    std::size_t left = names.size();
    for(const char* name : names) {
        std::size_t length = size - at;
        // Two names and the bytes 2 0 0 0 A B C give a first file "AB" and a last file "C", which
        // has no length of its own.
        if(--left > 0) {
            std::uint32_t stated = 0;
            for(int b = 0; b < 4 && at < size; b++, at++) {
                stated |= static_cast<std::uint32_t>(data[at]) << (8 * b);
            }
            // Cutting to what is left keeps `at` within `size`, so the unsigned subtraction can't
            // wrap. A length field cut short by the end of input leaves an empty file.
            length = std::min<std::size_t>(stated, size - at);
        }
        if(name != nullptr) {
            std::ofstream out(path + "/" + name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(length));
            if(!out) {
                std::perror(path.c_str());
                std::abort();
            }
        }
        at += length;
    }
    return path;
}

BObj::CPtr<BObj::IObject> ReadStoredObject(const std::uint8_t* data, std::size_t size, const char16_t* fileName)
{
    // The cast needs a size within int; UseStoredObject checks that before calling.
    BObj::CMemoryFile in(data, static_cast<int>(size));
    in.SetFileName(fileName);
    BObj::CArchive archive(in, BObj::CArchive::Loading);
    return archive.ReadObject();
}

BObj::CPtr<BObj::IObject> ReadHostFile(const std::uint8_t* data, std::size_t size, const char16_t* fileName)
{
    BObj::CMemoryFile in(data, static_cast<int>(size));
    in.SetFileName(fileName);
    return BObj::ReadObjectFile(in);
}

void CheckStoresAndReloads(BObj::IObject& object)
{
    BObj::CMemoryFile stored;
    stored.SetFileName(u"fuzz.stored");
    {
        // The storing archive must be finished before the file is rewound for loading.
        BObj::CArchive archive(stored, BObj::CArchive::Storing);
        archive.WriteObject(&object);
        archive.Flush();
    }
    stored.SeekToBegin();
    try {
        BObj::CArchive archive(stored, BObj::CArchive::Loading);
        archive.ReadObject();
    } catch(const BObj::CCheckError& e) {
        std::fprintf(stderr, "a stored copy of a loaded object does not load: %s\n", e.what());
        std::abort();
    }
}

void ReadSome(BObj::CBaseFile& file, int maxBytes)
{
    static BObj::BYTE buffer[16384];
    for(int total = 0; total < maxBytes;) {
        const int read = file.Read(buffer, sizeof(buffer));
        // Stops at the end of data, where `total` would no longer grow.
        if(read <= 0) {
            break;
        }
        total += read;
    }
}

} // namespace Fuzz

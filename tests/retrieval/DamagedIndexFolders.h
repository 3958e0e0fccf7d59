// Damaged copies of a stored index folder for the tests of the indexes'
// Open: every file of the sound folder copied, one of them cut short,
// flipped at its start, emptied or replaced by another program's bytes; and
// what Open raised, with the folder's content before and after.
#pragma once
#include "brioobj/Errors.h"
#include "brioobj/String.h"
#include "support/TempFolder.h"
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace RetrievalTest {

// Every file of a folder with its bytes.
inline std::map<std::string, std::string> FolderContent(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> content;
    for(const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        content[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return content;
}

struct CFileDamage {
    const char* Name;
    std::function<std::string(const std::string& sound)> Damaged;
};

inline std::string FlippedAt(std::string bytes, size_t offset, size_t count)
{
    for(size_t i = offset; i < offset + count && i < bytes.size(); i++) {
        bytes[i] = static_cast<char>(~bytes[i]);
    }
    return bytes;
}

// The damages every stored file of an index is refused with: its stored
// counts and versions (the first bytes) flipped, cut short, empty, another
// program's text, bytes appended, one byte of its content changed.
inline std::vector<CFileDamage> FileDamages()
{
    return {
        {"cut in half", [](const std::string& sound) { return sound.substr(0, sound.size() / 2); }},
        {"cut by one byte", [](const std::string& sound) { return sound.substr(0, sound.size() - 1); }},
        {"first bytes flipped", [](const std::string& sound) { return FlippedAt(sound, 0, 4); }},
        {"empty", [](const std::string&) { return std::string(); }},
        {"a text file", [](const std::string&) { return std::string(2000, 'x'); }},
        {"junk appended", [](const std::string& sound) { return sound + "junk"; }},
        {"one byte changed in the middle", [](const std::string& sound) { return FlippedAt(sound, sound.size() / 2, 1); }},
    };
}

// What an Open raised: the check error's or file error's text, or
// "internal: <text>" for an internal error, "opened" or "not opened" for
// none.
inline std::string OpenRefusal(const std::function<bool()>& open)
{
    try {
        return open() ? "opened" : "not opened";
    } catch(const BObj::CInternalError& e) {
        return std::string("internal: ") + e.what();
    } catch(const BObj::CException& e) {
        return e.what();
    }
}

// A copy of the sound folder with one file damaged (removed when `damage` is null).
inline void CopyWithOneFileDamaged(const TestSupport::CTempFolder& sound, const TestSupport::CTempFolder& copy,
                                   const std::string& file, const CFileDamage* damage)
{
    for(const auto& [name, bytes] : FolderContent(sound.Root())) {
        if(name != file) {
            copy.Write(name, bytes);
        } else if(damage != nullptr) {
            copy.Write(name, damage->Damaged(bytes));
        }
    }
}

} // namespace RetrievalTest

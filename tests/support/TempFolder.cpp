/*
 * Makes a uniquely named folder on construction and deletes it with its content on destruction.
 * The file methods resolve relative names against that root, and UPath converts the result of Path
 * to UTF-16.
 */
#include "support/TempFolder.h"
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace TestSupport {

CTempFolder::CTempFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real folder name afterwards.
    if(::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    }
    root = pattern;
}

CTempFolder::~CTempFolder()
{
    // The error_code overload reports a failed removal here instead of throwing a filesystem error
    // out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string CTempFolder::Path(const std::string& relative) const
{
    return relative.empty() ? root.string() : (root / relative).string();
}

BObj::CUnicodeString CTempFolder::UPath(const std::string& relative) const
{
    return BObj::CUnicodeString(BObj::Utf8ToUtf16(Path(relative)));
}

void CTempFolder::Write(const std::string& relative, const std::string& content) const
{
    const std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

void CTempFolder::MakeFolder(const std::string& relative) const
{
    std::filesystem::create_directories(root / relative);
}

std::string CTempFolder::Read(const std::string& relative) const
{
    // A missing file leaves the stream failed, so the iterators compare equal at once and the
    // string is empty.
    std::ifstream in(root / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace TestSupport

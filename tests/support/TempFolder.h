// A fresh folder under the system's temporary folder, removed with its
// content when the object goes; paths inside it by their relative names.
#pragma once
#include "brioobj/UnicodeString.h"
#include <filesystem>
#include <string>

namespace TestSupport {

class CTempFolder {
public:
    // The folder's name starts with the prefix (a test's own, for the reader of /tmp).
    explicit CTempFolder(const std::string& prefix = "ia-test");
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::filesystem::path& Root() const { return root; }
    // The absolute path of a relative one (the folder itself for none).
    std::string Path(const std::string& relative = {}) const;
    BObj::CUnicodeString UPath(const std::string& relative = {}) const;
    // Writes a file, making its folders.
    void Write(const std::string& relative, const std::string& content) const;
    void MakeFolder(const std::string& relative) const;
    // The bytes of a file ("" when it is missing).
    std::string Read(const std::string& relative) const;

private:
    std::filesystem::path root;
};

} // namespace TestSupport

// A temporary folder tree for the model store's tests, removed with the object.
#pragma once
#include <brioobj/UnicodeString.h>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>

class CTempTree {
public:
    CTempTree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "modelstore_XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    ~CTempTree()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    CTempTree(const CTempTree&) = delete;
    CTempTree& operator=(const CTempTree&) = delete;

    // The absolute path of a relative one.
    std::string Path(const std::string& relative = {}) const { return relative.empty() ? root : root + "/" + relative; }
    BObj::CUnicodeString UPath(const std::string& relative = {}) const
    {
        return BObj::CUnicodeString(BObj::Utf8ToUtf16(Path(relative)));
    }
    // Writes a file, making its folders.
    void Write(const std::string& relative, const std::string& content) const
    {
        const std::filesystem::path path = Path(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    void MakeFolder(const std::string& relative) const { std::filesystem::create_directories(Path(relative)); }

private:
    std::string root;
};

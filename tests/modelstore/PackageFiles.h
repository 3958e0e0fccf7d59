// Builders of package files for the model store's tests: zip archives and
// string blobs (zlib-compressed bytes as Base64 text).
#pragma once
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>
#include <cstdlib>
#include <cstring>
#include "support/Base64Text.h"
#include <string>
#include <utility>
#include <vector>

// Writes a zip archive with the entries (name, bytes); names ending with '/' are folders.
inline void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int error = 0;
    zip* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for(const auto& [name, bytes] : entries) {
        if(!name.empty() && name.back() == '/') {
            ASSERT_GE(zip_dir_add(archive, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        void* copy = std::malloc(bytes.size() + 1);
        std::memcpy(copy, bytes.data(), bytes.size());
        zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), 1);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

using TestSupport::Base64;

// The text of a string blob holding the bytes.
inline std::string StringBlob(const std::string& bytes)
{
    uLongf size = compressBound(bytes.size());
    std::string packed(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
        bytes.size(), 9), Z_OK);
    packed.resize(size);
    return Base64(packed);
}

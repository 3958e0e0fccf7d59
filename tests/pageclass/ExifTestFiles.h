// EXIF-bearing JPEG files for tests: EXIF blocks written by libexif, small
// colour JPEG files by libjpeg, read back through the image layer.
#pragma once
#include "support/TempFolder.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <libexif/exif-data.h>
#include <cstdio> // before jpeglib.h, which needs FILE
#include <jpeglib.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ExifTest {

using BObj::BYTE;
using TBytes = std::vector<BYTE>;

// One tag of an EXIF block.
struct CTag {
    ExifIfd Ifd;
    int Tag;
    ExifFormat Format;
    // Counts values of Format, not bytes: a rational is 1 component held in 8 bytes, a short 1
    // component in 2 bytes.
    unsigned long Components;
    TBytes Data;
};

inline CTag Text(ExifIfd ifd, int tag, const std::string& text)
{
    TBytes data(text.begin(), text.end());
    // The closing zero is part of an EXIF ASCII value and is counted with it, so "abc" gives 4
    // components.
    data.push_back(0);
    return {ifd, tag, EXIF_FORMAT_ASCII, data.size(), data};
}

inline CTag Undefined(int tag, const TBytes& data)
{
    return {EXIF_IFD_EXIF, tag, EXIF_FORMAT_UNDEFINED, data.size(), data};
}

inline CTag Rational(ExifIfd ifd, int tag, unsigned numerator, unsigned denominator)
{
    TBytes data(8);
    // The Intel order here must match the order ExifBlock sets, because the bytes are copied into
    // the entry as they are.
    exif_set_rational(data.data(), EXIF_BYTE_ORDER_INTEL, ExifRational{numerator, denominator});
    return {ifd, tag, EXIF_FORMAT_RATIONAL, 1, data};
}

inline CTag Short(ExifIfd ifd, int tag, int value)
{
    TBytes data(2);
    exif_set_short(data.data(), EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(value));
    return {ifd, tag, EXIF_FORMAT_SHORT, 1, data};
}

// The block as a JPEG APP1 segment holds it ("Exif\0\0" first), by libexif.
inline TBytes ExifBlock(const std::vector<CTag>& tags)
{
    ExifData* exif = exif_data_new();
    // libexif turns this option on for new data and uses it to add or correct tags towards the
    // specification. With it off the block keeps the tags given.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    // Must come before the entries are added: a later change of order makes libexif swap the bytes
    // of entries already present.
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    for(const CTag& tag : tags) {
        ExifEntry* entry = exif_entry_new();
        entry->tag = static_cast<ExifTag>(tag.Tag);
        entry->format = tag.Format;
        entry->components = tag.Components;
        entry->size = static_cast<unsigned>(tag.Data.size());
        // The entry owns this buffer and libexif releases it with free, so it has to come from
        // malloc.
        entry->data = static_cast<unsigned char*>(std::malloc(tag.Data.size()));
        std::memcpy(entry->data, tag.Data.data(), tag.Data.size());
        exif_content_add_entry(exif->ifd[tag.Ifd], entry);
        // The content holds its own reference by now, so the entry lives until exif_data_unref.
        exif_entry_unref(entry);
    }
    unsigned char* saved = nullptr;
    unsigned int length = 0;
    exif_data_save_data(exif, &saved, &length);
    TBytes block(saved, saved + length);
    std::free(saved);
    exif_data_unref(exif);
    return block;
}

// A small colour JPEG by libjpeg, with the block as its APP1 segment when one is given.
inline TBytes JpegFile(const TBytes& block)
{
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* output = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer itself; output and size are valid only after
    // jpeg_finish_compress.
    jpeg_mem_dest(&compress, &output, &size);
    compress.image_width = 16;
    compress.image_height = 8;
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compress);
    jpeg_start_compress(&compress, TRUE);
    if(!block.empty()) {
        // A marker can be written only between jpeg_start_compress and the first scanline.
        jpeg_write_marker(&compress, JPEG_APP0 + 1, block.data(), static_cast<unsigned>(block.size()));
    }
    std::vector<unsigned char> row(16 * 3);
    for(unsigned y = 0; y < 8; ++y) {
        for(std::size_t i = 0; i < row.size(); ++i) {
            // The cast wraps large sums: the last byte of the last row is 47 * 5 + 7 * 20 = 375,
            // stored as 119.
            row[i] = static_cast<unsigned char>(i * 5 + y * 20);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&compress, rows, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    TBytes file(output, output + size);
    // jpeg_destroy_compress leaves the output buffer to the caller, so it is freed here, after the
    // copy.
    std::free(output);
    return file;
}

// Files written into a temporary folder and read by the image layer.
class CCameraFiles {
public:
    BObj::CPtr<Image::IImage> Load(const TBytes& file)
    {
        // The counter gives each load its own name, so a later file does not overwrite an earlier
        // one.
        const std::string name = "file" + std::to_string(count++) + ".jpg";
        folder.Write(name, std::string(file.begin(), file.end()));
        BObj::CPtr<Image::IImage> image;
        BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")->LoadImage(image, folder.UPath(name));
        return image;
    }
    BObj::CPtr<Image::IImage> WithTags(const std::vector<CTag>& tags) { return Load(JpegFile(ExifBlock(tags))); }

private:
    TestSupport::CTempFolder folder{"ia-exif"};
    int count = 0;
};

} // namespace ExifTest

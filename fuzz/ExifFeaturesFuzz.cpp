// EXIF blocks (the bytes of a JPEG APP1 segment, "Exif\0\0" first) in a small
// JPEG file: loads the file and computes its EXIF features the way the
// image-source classifier does, over small category encoders of its own, and
// the cleaned text of every tag the features read.
#include "FuzzSupport.h"
#include "pageclass/ExifFeatures.h"
#include "cnn/BinaryEncoder.h"
#include "modelstore/PatternsManager.h"
#include "toolset/CodecBuffers.h"
#include "image/ImageServices.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include "brioobj/SharedFiles.h"
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using BObj::BYTE;
using BObj::CPtr;

constexpr int EncoderSize = 4;
std::vector<BYTE> plainJpeg;

CPtr<Image::IImageServices> Services()
{
    return BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
}

// Encoders of four positions that know a file source, a scene type and a camera.
void WriteEncoders(const std::string& folder)
{
    const char16_t* known[Image::ExifCategoriesCount] = {u"3", u"1", u"acmezoom"};
    for(int i = 0; i < Image::ExifCategoriesCount; ++i) {
        CPtr<VexML::CBinaryEncoder> encoder(new VexML::CBinaryEncoder);
        encoder->SetVectorSize(EncoderSize);
        BObj::CDynamicBitSet code;
        code.Include(i + 1);
        encoder->SetCode(known[i], code);
        const BObj::CUnicodeString path =
            Fuzz::Utf16Path(folder + "/") + Image::CImageAnalysisPatternsManager::ExifEncoderFile(i);
        BObj::CFile file(path, BObj::CFile::ModeCreate | BObj::CFile::ModeWrite);
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        encoder->Serialize(archive);
    }
}

// The plain file with the block as an APP1 segment after the start marker.
std::vector<BYTE> WithSegment(const std::uint8_t* data, std::size_t size)
{
    std::vector<BYTE> file(plainJpeg.begin(), plainJpeg.begin() + 2);
    const std::size_t length = size + 2;
    file.insert(file.end(), {0xFF, 0xE1, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)});
    file.insert(file.end(), data, data + size);
    file.insert(file.end(), plainJpeg.begin() + 2, plainJpeg.end());
    return file;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    const std::string root = Fuzz::ScratchFolder();
    std::filesystem::create_directories(root + "/Image.Patterns");
    WriteEncoders(root + "/Image.Patterns");
    setenv(BObj::SharedFilesPathVariable, root.c_str(), 1);
    CPtr<Image::IImage> gray;
    Services()->CreateGrayImage(gray, 8, 8, 0, 0);
    BObj::CArray<BYTE> bytes;
    Services()->SaveImageToMemory(*gray, u".jpg", bytes);
    plainJpeg.assign(bytes.GetPtr(), bytes.GetPtr() + bytes.Size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A segment holds at most 65533 bytes.
    if(size > 65533) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        const std::vector<BYTE> file = WithSegment(data, size);
        CPtr<Image::IImage> image;
        Services()->LoadImageFromMemory(image, file.data(), static_cast<int>(file.size()), u"fuzz.jpg");
        const VexML::CFloatVector features = Image::ExtractExifFeatures(image.Ptr());
        if(features.Size() != Image::ExifPresenceTagsCount + Image::ExifCategoriesCount * EncoderSize) {
            std::abort();
        }
        Image::IsDigitalCameraFile(image.Ptr());
        const CPtr<Image::IMetadataQueryReader> reader = image->GetInfo()->GetMetadataQueryReader();
        if(reader.IsNull()) {
            return;
        }
        for(const unsigned short tag : Image::ExifPresenceTags) {
            for(const char16_t* directory : {u"/ifd/exif/", u"/ifd/"}) {
                Image::GetExifText(reader->GetMetadataByName(directory + Image::FormatIdString(tag)).Ptr());
            }
        }
    });
    return 0;
}

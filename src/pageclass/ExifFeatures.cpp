/*
 * Turns the metadata of an image into a float vector of tag presence flags followed by encoded
 * category strings. ExtractExifFeatures loads the encoders, takes the metadata reader from the
 * image information and asks GetExifCategoryString for the text that each encoder codes. That text
 * is a byte in decimal, or a make and model cleaned by GetExifText. A null reader stands for a
 * file without metadata and is passed along, so the functions that take a pointer test for it.
 */
#include "pageclass/ExifFeatures.h"
#include "cnn/BinaryEncoder.h"
#include "features/FloatVectors.h"
#include "modelstore/PatternsManager.h"
#include "toolset/CodecBuffers.h"
#include "brioobj/Dll.h"
#include "brioobj/Errors.h"
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <cstdint>
#include <string>

namespace Image {

namespace {

using BObj::CPtr;
using BObj::CUnicodeString;

// The letter tests of ICU that the EXIF texts need. The library is loaded
// when the first text is read, not with the module. Its functions carry the
// library's version in their names: the header's names give them.
struct CLetterFunctions {
    decltype(&::u_isalpha) IsAlpha = nullptr;
    decltype(&::u_tolower) ToLower = nullptr;
};

// The # operator quotes its argument unexpanded, so two macros are needed: the outer one expands
// u_isalpha to the header's versioned name, the inner one quotes the result. With one macro the
// lookup would ask for the bare name.
#define PAGECLASS_NAME_TEXT(name) #name
#define PAGECLASS_EXPANDED_NAME_TEXT(name) PAGECLASS_NAME_TEXT(name)

void resolveLetterFunctions(const BObj::CDll& library, CLetterFunctions& entries)
{
    BObj::ResolveDllFunction(library, PAGECLASS_EXPANDED_NAME_TEXT(u_isalpha), entries.IsAlpha);
    BObj::ResolveDllFunction(library, PAGECLASS_EXPANDED_NAME_TEXT(u_tolower), entries.ToLower);
}

#undef PAGECLASS_EXPANDED_NAME_TEXT
#undef PAGECLASS_NAME_TEXT

// Raises ERR_DLL_LOAD_FAILED when the library cannot be loaded.
const CLetterFunctions& letterFunctions()
{
    static BObj::CLibraryOnFirstUse<CLetterFunctions> library(PAGECLASS_LIBICUUC_FILE, resolveLetterFunctions);
    return library.Get();
}

CUnicodeString exifPath(unsigned short tag)
{
    return u"/ifd/exif/" + FormatIdString(tag);
}

CUnicodeString mainPath(unsigned short tag)
{
    return u"/ifd/" + FormatIdString(tag);
}

CPtr<IMetadataQueryReader> metadataOf(IImage* image)
{
    if(image == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    const CPtr<IImageInfo> info = image->GetInfo();
    if(info.IsNull()) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return info->GetMetadataQueryReader();
}

// The first byte in decimal, the digits "0" to "3" as their numbers.
CUnicodeString firstByteCategory(const IMetadataQueryReader& reader, unsigned short tag)
{
    const CPtr<IMetadataValue> value = reader.GetMetadataByName(exifPath(tag));
    if(value.IsNull()) {
        return {};
    }
    BObj::CArray<BYTE> bytes;
    value->GetBytes(bytes);
    if(bytes.Size() == 0) {
        return {};
    }
    // A raw byte 3 and the character '3' (byte 51) both give "3"; the character '4' is outside the
    // range and gives "52".
    int first = bytes[0];
    if(first >= '0' && first <= '3') {
        first -= '0';
    }
    return CUnicodeString(BObj::Utf8ToUtf16(std::to_string(first)));
}

CUnicodeString makeModelCategory(const IMetadataQueryReader& reader)
{
    const CUnicodeString model = GetExifText(reader.GetMetadataByName(mainPath(ExifModelTag)).Ptr());
    if(model.View().empty()) {
        return {};
    }
    const CUnicodeString make = GetExifText(reader.GetMetadataByName(mainPath(ExifMakeTag)).Ptr());
    // An empty make is a prefix of any text, so a model without a make comes back alone. With the
    // make "acme", the model "acmeone" stays as it is and "one" becomes "acmeone", so both
    // spellings reach the encoder as one category.
    if(model.View().starts_with(make.View())) {
        return model;
    }
    return make + model;
}

bool isPresent(const IMetadataQueryReader& reader, unsigned short tag)
{
    return !reader.GetMetadataByName(exifPath(tag)).IsNull() || !reader.GetMetadataByName(mainPath(tag)).IsNull();
}

} // namespace

CUnicodeString GetExifText(const IMetadataValue* value)
{
    if(value == nullptr) {
        return {};
    }
    const CUnicodeString text = value->GetText();
    const std::u16string_view units = text.View();
    const auto length = static_cast<std::int32_t>(units.size());
    std::u16string letters;
    // Returning here keeps an empty text from loading the letter library.
    if(length == 0) {
        return CUnicodeString(letters);
    }
    const CLetterFunctions& functions = letterFunctions();
    for(std::int32_t i = 0; i < length;) {
        UChar32 point = 0;
        // U16_NEXT moves i past one or two units by itself, so the loop has no increment and the
        // continue below still advances.
        U16_NEXT(units.data(), i, length, point);
        if(U_IS_SURROGATE(point) || !functions.IsAlpha(point)) {
            continue;
        }
        const UChar32 lower = functions.ToLower(point);
        // The lower-case form can lie above the BMP and then takes two units: U+10400 becomes
        // U+10428, stored as D801 DC28.
        if(U_IS_BMP(lower)) {
            letters.push_back(static_cast<char16_t>(lower));
        } else {
            letters.push_back(U16_LEAD(lower));
            letters.push_back(U16_TRAIL(lower));
        }
    }
    return CUnicodeString(letters);
}

CUnicodeString GetExifCategoryString(const IMetadataQueryReader* reader, unsigned short tag)
{
    // The tag is checked before the reader, so a wrong tag raises the error even for a file
    // without metadata.
    if(tag != ExifFileSourceTag && tag != ExifSceneTypeTag && tag != ExifMakeTag) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    if(reader == nullptr) {
        return {};
    }
    return tag == ExifMakeTag ? makeModelCategory(*reader) : firstByteCategory(*reader, tag);
}

bool IsDigitalCameraFile(IImage* image)
{
    const CPtr<IMetadataQueryReader> reader = metadataOf(image);
    return GetExifCategoryString(reader.Ptr(), ExifFileSourceTag).View() == u"3";
}

VexML::CFloatVector ExtractExifFeatures(IImage* image)
{
    const CPtr<CImageAnalysisPatternsManager> manager = GetAnalysisPatternsManager();
    if(manager.IsNull()) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // The encoders come before the image is touched, so a failing encoder is reported whatever the
    // image holds.
    CPtr<VexML::CBinaryEncoder> encoders[ExifCategoriesCount];
    for(int i = ExifCategoriesCount - 1; i >= 0; --i) {
        encoders[i] = manager->GetExifEncoder<VexML::CBinaryEncoder>(i);
        if(encoders[i].IsNull()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
    }
    const CPtr<IMetadataQueryReader> reader = metadataOf(image);

    VexML::CFloatVector flags(ExifPresenceTagsCount);
    if(!reader.IsNull()) {
        for(int i = 0; i < ExifPresenceTagsCount; ++i) {
            flags.SetAt(i, isPresent(*reader, ExifPresenceTags[i]) ? 1.0f : 0.0f);
        }
    }
    int expectedLength = ExifPresenceTagsCount;
    BObj::CArray<VexML::CFloatVector> parts;
    parts.Add(flags);
    // An absent category is encoded as an empty string, not skipped, so each encoder keeps its
    // place in the vector and the expected length does not depend on the metadata.
    for(int i = 0; i < ExifCategoriesCount; ++i) {
        parts.Add(encoders[i]->Encode(GetExifCategoryString(reader.Ptr(), ExifCategoryTags[i])));
        expectedLength += encoders[i]->GetVectorSize();
    }
    VexML::CFloatVector features = ConcatenateFloatVectors(parts);
    if(features.Size() != expectedLength) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return features;
}

} // namespace Image

// EXIF features of an image file for the photo, scan or digital image-source
// classifier: whether nineteen camera tags are present, and the one-hot codes
// of three categories (file source, scene type, camera make and model) made
// by encoders stored as ".encoder" model files. Free functions, no state.
//
// Tags are read through the image information's metadata query reader
// ("/ifd/exif/{id=N}", "/ifd/{id=N}"); a file without metadata is no error.
#pragma once
#include "image/Image.h"
#include "vexml/Problem.h"
#include "brioobj/UnicodeString.h"

namespace Image {

// The camera tags whose presence the vector flags, in vector order.
inline constexpr int ExifPresenceTagsCount = 19;
inline constexpr unsigned short ExifPresenceTags[ExifPresenceTagsCount] = {
    37386, // FocalLength
    41487, // FocalPlaneYResolution
    41488, // FocalPlaneResolutionUnit
    41493, // ExposureIndex
    33434, // ExposureTime
    33437, // FNumber
    37377, // ShutterSpeedValue
    37378, // ApertureValue
    37379, // BrightnessValue
    37382, // SubjectDistance
    37383, // MeteringMode
    37384, // LightSource
    37385, // Flash
    34850, // ExposureProgram
    41484, // SpatialFrequencyResponse
    34852, // SpectralSensitivity
    41486, // FocalPlaneXResolution
    34856, // OECF
    41986, // ExposureMode
};

// The category tags, in vector order; encoder i of the patterns manager codes
// category i. The make and model category reads the tags 271 and 272.
inline constexpr int ExifCategoriesCount = 3;
inline constexpr unsigned short ExifFileSourceTag = 41728;
inline constexpr unsigned short ExifSceneTypeTag = 41729;
inline constexpr unsigned short ExifMakeTag = 271;
inline constexpr unsigned short ExifModelTag = 272;
inline constexpr unsigned short ExifCategoryTags[ExifCategoriesCount] = {ExifFileSourceTag, ExifSceneTypeTag,
                                                                         ExifMakeTag};

// The 19 presence flags (1 when the tag is in the EXIF directory or, failing
// that, in the main one), then the codes of the three categories. A null
// image or image information is an internal error; a missing encoder file
// raises the patterns manager's error.
VexML::CFloatVector ExtractExifFeatures(IImage* image);

// True when the file source category is exactly "3" (a digital still camera);
// false without the tag or without metadata. A null image is an internal error.
bool IsDigitalCameraFile(IImage* image);

// The category string of a category tag (ExifCategoryTags): for the file
// source and the scene type the first byte of the value in decimal, the ASCII
// digits "0" to "3" read as their numbers; for the make, the cleaned model
// text, prefixed with the cleaned make text unless it begins with it (empty
// without a model). Empty for a null reader or an absent value. Another tag
// is an internal error.
BObj::CUnicodeString GetExifCategoryString(const IMetadataQueryReader* reader, unsigned short tag);

// The value's text with only its Unicode letters kept (code points of a
// surrogate pair as one, lone surrogates dropped), lower-cased; empty for a
// null value.
BObj::CUnicodeString GetExifText(const IMetadataValue* value);

} // namespace Image

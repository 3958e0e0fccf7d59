// Constant strings, tables and numbers that several units of the module read.
//
// All of them are constant-initialised, so a unit may read them while it
// initialises, whatever the order of units.
#pragma once
#include <brioobj/Types.h>
#include <array>

namespace Image {

// Display names of the CNN backbones.
inline constexpr char16_t CnnBackboneFastConvNet[] = u"Fast ConvNet";
inline constexpr char16_t CnnBackboneMobileNetV3Docs[] = u"MobileNetV3 Docs";
inline constexpr char16_t CnnBackboneMobileNetV3ImageNet[] = u"MobileNetV3 ImageNet";
inline constexpr char16_t CnnBackboneResNet18[] = u"ResNet 18";
inline constexpr char16_t CnnBackboneResNet50Compressed[] = u"ResNet 50 compressed";

// A value and its stored name; tables of them end with a null name.
struct CValueName {
    int Value;
    const char16_t* Name;
};

// The CNN backbone kinds as stored by name, in stored order.
inline constexpr CValueName CnnBackboneKindNames[] = {
    {0, CnnBackboneFastConvNet},
    {2, CnnBackboneResNet18},
    {1, CnnBackboneResNet50Compressed},
    {3, CnnBackboneMobileNetV3ImageNet},
    {4, CnnBackboneMobileNetV3Docs},
    {0, nullptr},
};

// An EXIF tag and its name.
struct CExifTag {
    const char* Name;
    int Tag;
};

// The numeric EXIF tags of the EXIF features, in feature order.
inline constexpr std::array<CExifTag, 19> ExifNumericTags = {{
    {"FocalLength", 37386},
    {"FocalPlaneYResolution", 41487},
    {"FocalPlaneResolutionUnit", 41488},
    {"ExposureIndex", 41493},
    {"ExposureTime", 33434},
    {"FNumber", 33437},
    {"ShutterSpeedValue", 37377},
    {"ApertureValue", 37378},
    {"BrightnessValue", 37379},
    {"SubjectDistance", 37382},
    {"MeteringMode", 37383},
    {"LightSource", 37384},
    {"Flash", 37385},
    {"ExposureProgram", 34850},
    {"SpatialFrequencyResponse", 41484},
    {"SpectralSensitivity", 34852},
    {"FocalPlaneXResolution", 41486},
    {"OECF", 34856},
    {"ExposureMode", 41986},
}};

// The category EXIF tags; their order is the EXIF encoders' numbers 0, 1, 2.
inline constexpr std::array<CExifTag, 3> ExifCategoryTags = {{
    {"FileSource", 41728},
    {"SceneType", 41729},
    {"MakeModel", 271},
}};

// The language-group network: input and output names.
inline constexpr char LanguageGroupImageBlobName[] = "Image";
inline constexpr char LanguageGroupOutputName[] = "LanguageGroup";
// Per-scale feature blobs of the language group and of the text size, fifth scale first.
inline constexpr std::array<const char*, 5> LanguageGroupFeatureBlobNames = {
    "FifthScaleLanguageGroupFeatures",
    "FourthScaleLanguageGroupFeatures",
    "ThirdScaleLanguageGroupFeatures",
    "SecondScaleLanguageGroupFeatures",
    "FirstScaleLanguageGroupFeatures",
};
inline constexpr std::array<const char*, 5> TextSizeFeatureBlobNames = {
    "FifthScaleTextSizeFeatures",
    "FourthScaleTextSizeFeatures",
    "ThirdScaleTextSizeFeatures",
    "SecondScaleTextSizeFeatures",
    "FirstScaleTextSizeFeatures",
};

// Identity-document reader: the combined field and the no-field class.
inline constexpr char16_t CombinedFieldName[] = u"Combined";
inline constexpr char16_t NotFieldName[] = u"NotField";
// Fragment orientation classifier: the output blob.
inline constexpr char PredictionBlobName[] = "Prediction";

// A set of small integers 0..31 as a bit mask.
constexpr BObj::DWORD ValueSetOfRange(int first, int last)
{
    BObj::DWORD set = 0;
    for(int value = first; value <= last; ++value) {
        set |= BObj::DWORD{1} << value;
    }
    return set;
}
constexpr bool ValueSetHas(BObj::DWORD set, int value)
{
    return value >= 0 && value < 32 && (set & (BObj::DWORD{1} << value)) != 0;
}
// The image content classifier's classes: 0 to 11.
inline constexpr BObj::DWORD ImageContentClassValues = ValueSetOfRange(0, 11);
// The writing-type classifier's classes: every writing system but Numeric (0 to 9).
inline constexpr BObj::DWORD WritingTypeClassValues = ValueSetOfRange(0, 9);

// Text detection: sqrt(4194304), the largest working side.
inline constexpr double MaxDetectionImageSide = 2048.0;
// Lines tracker: cos(pi/4); scene-text finder: cos(pi/6).
inline constexpr double CosQuarterPi = 0.70710678118654752440;
inline constexpr double CosSixthPi = 0.86602540378443864676;
// Scene-text finder: the largest and the smallest side of a candidate letter region.
inline constexpr int MaxLetterRegionSide = 200;
inline constexpr int MinLetterRegionSide = 10;

// Kept with their users: the processor flags Image::HasSse41, HasSsse3 and
// HasPopcnt and the Hamming-distance constants live with the processor
// feature word (math/CpuFeatures.h) and the bit-level kernels; the Base64
// alphabet with the Base64 coder (modelstore/Base64Coder.h).

} // namespace Image

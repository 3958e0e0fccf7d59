/*
 * Stores and loads the detector's settings and the metaparameters of a trained network, and
 * registers both classes under their names. Both loads read into temporaries and assign the
 * members last, so a load that fails on the way leaves the object as it was.
 */
#include "textdetect/SegLinksDetectorParams.h"
#include "vexml/StoredLimits.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"

namespace Image {

namespace {

// The version that added the flag byte, and the one that added the three
// integer settings.
constexpr int SkipLineImagesVersion = 1;
constexpr int ChoicesVersion = 2;

} // namespace

void CSegLinksDetectorParams::Serialize(BObj::CArchive& archive)
{
    const int version = archive.SerializeVersion(ChoicesVersion);
    if(archive.IsStoring()) {
        archive << segmentThreshold << linkThreshold << skipLineImages << modelKind << sizeMode << linesPostprocessing;
        return;
    }
    // A fresh object supplies the defaults for whatever an older version lacks. Reading into the
    // members directly would keep their previous values instead: a version 1 archive loaded over a
    // model kind of 4 must give 1, not 4.
    CSegLinksDetectorParams loaded;
    archive >> loaded.segmentThreshold >> loaded.linkThreshold;
    if(version >= SkipLineImagesVersion) {
        archive >> loaded.skipLineImages;
    }
    if(version >= ChoicesVersion) {
        archive >> loaded.modelKind >> loaded.sizeMode >> loaded.linesPostprocessing;
    }
    segmentThreshold = loaded.segmentThreshold;
    linkThreshold = loaded.linkThreshold;
    skipLineImages = loaded.skipLineImages;
    modelKind = loaded.modelKind;
    sizeMode = loaded.sizeMode;
    linesPostprocessing = loaded.linesPostprocessing;
}

void CSeglinksMetaparams::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << Strides << OutputNames << InputNames << InputSize;
        return;
    }
    BObj::CFastArray<int, 5> strides;
    BObj::CArray<BObj::CUnicodeString> outputNames;
    BObj::CArray<BObj::CUnicodeString> inputNames;
    int inputSize = 0;
    archive >> strides >> outputNames >> inputNames >> inputSize;
    for(const int stride : strides) {
        VexML::CheckStoredValue(archive, stride, 1, VexML::MaxStoredSide);
    }
    // Strides and names are paired by index, so three strides need exactly three output names. The
    // input names may be empty and are not checked.
    if(outputNames.Size() != strides.Size()) {
        archive.GenerateBadArchive();
    }
    VexML::CheckStoredValue(archive, inputSize, 1, VexML::MaxStoredSide);
    Strides = std::move(strides);
    OutputNames = std::move(outputNames);
    InputNames = std::move(inputNames);
    InputSize = inputSize;
}

BOBJ_REGISTER_CLASS(CSegLinksDetectorParams, SegLinksDetectorParamsClassName);
BOBJ_REGISTER_CLASS(CSeglinksMetaparams, SeglinksMetaparamsClassName);

} // namespace Image

/*
 * Finds pages with a similar word layout: an image becomes a set of geometric hash descriptors,
 * and images are matched by the descriptors they share. Added images and queries take the same
 * path through describe, which keeps the two comparable. The search index holds descriptors and
 * the catalogue holds string ids and identities; image indices tie the two together. Create or
 * Open must come first, AddImage marks the folder for rewriting, and Close writes the files. The
 * manifest is removed before an opened index changes and written again only after the other files.
 */
#include "retrieval/ImageRetrievalIndexBasedOnGeometricHash.h"
#include "retrieval/IndexFolderManifest.h"
#include "retrieval/ImageRetrievalIndexBasedOnTarfs.h"
#include "retrieval/ImageCatalogue.h"
#include "retrieval/RetrievalIndexProgress.h"
#include "features/WordCentroidFeaturesExtractor.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Registration.h"
#include "brioobj/Trace.h"

namespace Image {

BOBJ_REGISTER_CLASS(CImageRetrievalIndexBasedOnGeometricHash,
                    u"Image.Analysis.ImageRetrievalIndexBasedOnGeometricHash");

namespace {

// The descriptors of every image: kind 1, 7 neighbours, subsets of 6.
constexpr int DescriptorKind = 1;
// Queries are described with these constants whichever folder is open, so a change here makes new
// queries disagree with the descriptors already stored in existing folders.
constexpr int NeighboursCount = 7;
constexpr int SubsetSize = 6;

BObj::CUnicodeString searchIndexPath(const BObj::CUnicodeString& folder)
{
    return BObj::FileSystem::Merge(folder, CImageRetrievalIndexBasedOnGeometricHash::SearchIndexFileName);
}

// Close writes the manifest under this kind and Open asks for the same one, so both must keep
// using this constant.
constexpr const char16_t* IndexKind = u"Image.Analysis.ImageRetrievalIndexBasedOnGeometricHash";

// Every file of a stored index but the manifest.
#define GEOMETRIC_HASH_INDEX_FILES                                                                                     \
    {                                                                                                                  \
        CImageRetrievalIndexBasedOnGeometricHash::SearchIndexFileName, GeometricHashIndexCatalogueFiles.StringIdsFileName, \
            GeometricHashIndexCatalogueFiles.IdentitiesFileName                                                        \
    }

// The files whose presence shows that a folder holds an index.
bool holdsIndex(const BObj::CUnicodeString& folder)
{
    // A manifest on its own counts too, so Create also refuses a folder that holds only a remnant
    // of an index.
    return HoldsAnyIndexFile(folder, GEOMETRIC_HASH_INDEX_FILES) || HoldsAnyIndexFile(folder, {IndexManifestFileName});
}

void report(IImageRetrievalIndexCallback* callback, double percent, const char16_t* message)
{
    if(callback != nullptr) {
        callback->OnProgress(percent, message);
    }
}

} // namespace

// The search index reports through its own callback interface, so this class bridges it to the
// caller's by handing each report to the translator.
class CImageRetrievalIndexBasedOnGeometricHash::CGeometricHashSearchIndexCallback
    : public IGeometricHashSearchIndexCallback {
public:
    // The checks and the mapping of the inverted index's translator.
    CGeometricHashSearchIndexCallback(const BObj::CUnicodeString& messagePrefix, IImageRetrievalIndexCallback* caller,
                                      double startPercent, double endPercent)
        : translator(new CInvertedIndexCallback(messagePrefix, caller, startPercent, endPercent))
    {
    }

    void OnProgress(double percent, const BObj::CUnicodeString& message) override
    {
        translator->OnProgress(percent, message);
    }

private:
    BObj::CPtr<CInvertedIndexCallback> translator;
};

// Writes what an index still open has gathered. A failure is only traced, because an exception
// leaving a destructor would end the program; a caller who must learn of a failed write has to
// call Close itself.
CImageRetrievalIndexBasedOnGeometricHash::~CImageRetrievalIndexBasedOnGeometricHash()
{
    if(!isOpen) {
        return;
    }
    try {
        Close();
    } catch(const BObj::CException& e) {
        BObj::Trace(u"WARNING: exception in ~CImageRetrievalIndexBasedOnGeometricHash: %s", e.MessageText().Ptr());
    }
}


// Runs at each Create and Open, so an object used again starts with a fresh search index. That
// index is not usable yet: Create initializes it, Open fills it from the file.
void CImageRetrievalIndexBasedOnGeometricHash::createTools()
{
    calculator =
        BObj::CreateObject<IGeometricHashDescriptorCalculator>(u"Image.Analysis.GeometricHashDescriptorCalculator");
    detectorParams = BObj::CreateObject<IWordCentroidDetectorParams>(u"Image.Analysis.WordCentroidDetectorParams");
    extractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.WordCentroidFeaturesExtractor");
    BObjAssert(calculator != nullptr && detectorParams != nullptr && extractor != nullptr);
    searchIndex = new CGeometricHashSearchIndex;
}

void CImageRetrievalIndexBasedOnGeometricHash::Create(const BObj::CUnicodeString& newFolder)
{
    BObjAssert(!isOpen);
    if(!newFolder.IsEmpty()) {
        BObjAssert(BObj::FileSystem::AccessDir(newFolder));
        if(holdsIndex(newFolder)) {
            BObj::GenerateCheck(ERR_RETRIEVAL_INDEX_EXISTS, newFolder);
        }
    }
    // Nothing in the object has changed up to this point, so a refused folder leaves it closed and
    // as it was.
    createTools();
    searchIndex->Initialize(HashParameter);
    folder = newFolder;
    // Set from the start for a folder, so even an index that receives no image is written at
    // Close; an index in memory keeps it false.
    writeOnClose = !folder.IsEmpty();
    catalogue.Clear();
    isOpen = true;
}

// Missing files give false, while files that are there but do not load or do not agree raise an
// error. The open flag is set last, so either way the index stays closed.
bool CImageRetrievalIndexBasedOnGeometricHash::Open(const BObj::CUnicodeString& newFolder)
{
    BObjAssert(!isOpen);
    BObjAssert(!newFolder.IsEmpty());
    folder = newFolder;
    if(!BObj::FileSystem::AccessDir(folder) || !OpenIndexManifest(folder, IndexKind, GEOMETRIC_HASH_INDEX_FILES)) {
        return false;
    }
    createTools();
    if(!BObj::FileSystem::AccessFile(searchIndexPath(folder)) ||
       !CImageCatalogue::FilesExist(folder, GeometricHashIndexCatalogueFiles)) {
        return false;
    }
    LoadIndexFile(searchIndexPath(folder), *searchIndex);
    catalogue.Load(folder, GeometricHashIndexCatalogueFiles);
    // Searches answer with the search index's images, which callers look up
    // in the catalogue: one it lacks means the files do not belong together.
    for(const int imageId : searchIndex->ImageIds()) {
        // With images 1, 2 and 5 in the search index and only 1 and 2 catalogued, the check fails
        // at 5. The reverse is allowed: an exact duplicate is catalogued but never indexed.
        if(!catalogue.Has(imageId)) {
            catalogue.Clear();
            BObj::GenerateCheck(BObj::ERR_BAD_ARCHIVE, searchIndexPath(folder));
        }
    }
    // Written again only when an image is added.
    writeOnClose = false;
    isOpen = true;
    return true;
}

void CImageRetrievalIndexBasedOnGeometricHash::Close()
{
    checkOpen();
    if(writeOnClose) {
        BObjAssert(!folder.IsEmpty() && BObj::FileSystem::AccessDir(folder));
        BObjAssert(searchIndex != nullptr);
        // When one of these three steps raises, the lines below are not reached: the index stays
        // open and still marked for writing, so a later Close or the destructor tries again.
        StoreIndexFile(searchIndexPath(folder), *searchIndex);
        catalogue.Store(folder, GeometricHashIndexCatalogueFiles);
        WriteIndexManifest(folder, IndexKind, GEOMETRIC_HASH_INDEX_FILES);
    }
    isOpen = false;
    folder = BObj::CUnicodeString();
    catalogue.Clear();
    writeOnClose = false;
}

bool CImageRetrievalIndexBasedOnGeometricHash::IsIndexBuilt() const
{
    checkOpen();
    return searchIndex->IsInitialized();
}

void CImageRetrievalIndexBasedOnGeometricHash::BuildIndex(IImageRetrievalIndexCallback* callback)
{
    checkOpen();
    report(callback, 100.0, u"Index already exists");
}

void CImageRetrievalIndexBasedOnGeometricHash::DropIndex(IImageRetrievalIndexCallback* callback)
{
    checkOpen();
    report(callback, 100.0, u"Can't drop index. Operation is unsupported.");
}

bool CImageRetrievalIndexBasedOnGeometricHash::AreIndexTablesSorted() const
{
    checkOpen();
    return true;
}

void CImageRetrievalIndexBasedOnGeometricHash::SortIndexTables(IImageRetrievalIndexCallback*)
{
    checkOpen();
}

// The extractor and the calculator keep the image and the points between calls, so the order of
// the steps matters and one index object can describe only one image at a time.
BObj::CArray<CGeometricHashDescriptor> CImageRetrievalIndexBasedOnGeometricHash::describe(IImage* image)
{
    extractor->SetImage(image, detectorParams.Ptr());
    BObj::CArray<CFeaturePoint> points;
    extractor->DetectFeaturePoints(detectorParams.Ptr(), points);
    CGeometricHashParams params;
    params.Kind = DescriptorKind;
    params.NeighboursCount = NeighboursCount;
    params.SubsetSize = SubsetSize;
    // The extractor's interface does not give its working size: the same
    // estimate is made here from the same image and parameters.
    params.Step = WordCentroidWorkingSize(image, detectorParams->GetFilterSize());
    calculator->SetPoints(points);
    BObj::CArray<CGeometricHashDescriptor> descriptors;
    calculator->CalculateDescriptors(params, descriptors);
    return descriptors;
}

void CImageRetrievalIndexBasedOnGeometricHash::AddImage(int imageIndex, const BObj::CUnicodeString& stringId,
                                                        IImage* image)
{
    checkOpen();
    // True only for the first image added after Open, since Create has set the flag for a folder
    // already. An index that is opened and only searched keeps its manifest and is not rewritten.
    if(!writeOnClose && !folder.IsEmpty()) {
        // The manifest goes before the folder's index changes.
        RemoveIndexManifest(folder);
        writeOnClose = true;
    }
    // The lambda runs only for a new identity, so an exact duplicate costs no feature extraction.
    // If image 8 has the pixels of image 3, both are catalogued but only 3 is in the search index.
    catalogue.AddImage(imageIndex, stringId, image, [&] { searchIndex->AddImage(describe(image), imageIndex); });
}






void CImageRetrievalIndexBasedOnGeometricHash::FindSimilarImages(IImage* image, BObj::CArray<CSimilarImage>& results)
{
    checkOpen();
    BObj::CArray<CGeometricHashMatch> matches;
    searchIndex->FindSimilarImages(describe(image), matches);
    for(const CGeometricHashMatch& match : matches) {
        results.Add(CSimilarImage{match.ImageId, match.MatchedPoints, match.Score});
    }
}

BObj::CPtr<IMatchedImagesPairs>
CImageRetrievalIndexBasedOnGeometricHash::FindSimilarPairs(IImageRetrievalIndex* other,
                                                           IImageRetrievalIndexCallback* callback)
{
    checkOpen();
    // The cast gives null for a null pointer as well as for another kind of index, so the
    // assertion below covers both.
    auto* otherIndex = dynamic_cast<CImageRetrievalIndexBasedOnGeometricHash*>(other);
    BObjAssert(otherIndex != nullptr && otherIndex->searchIndex != nullptr);
    BObj::CPtr<CGeometricHashSearchIndexCallback> translator;
    if(callback != nullptr) {
        translator = new CGeometricHashSearchIndexCallback(BObj::CUnicodeString(), callback, 0.0, 100.0);
    }
    BObj::CPtr<IMatchedImagesPairs> pairs;
    searchIndex->FindSimilarPairs(pairs, otherIndex->searchIndex.Ptr(), translator.Ptr());
    return pairs;
}

// Needs no open index. It ends by raising, which is why there is no return statement.
BObj::CPtr<IMatchedImagesPairs>
CImageRetrievalIndexBasedOnGeometricHash::FindAllSimilarPairs(IImageRetrievalIndexCallback* callback)
{
    report(callback, 0.0, u"Operation is unsupported");
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

} // namespace Image

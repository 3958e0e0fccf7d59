/*
 * Describes an image by a single GIST vector computed with a Gabor filter bank and finds similar
 * images by the distance between vectors. The settings in gistParams fix the length of the vector,
 * which the search index must share, so Open checks the two against each other. Create and Open
 * build tools, settings and search index in locals and assign them to the members only when all of
 * it has succeeded. Added images and queries both go through descriptorOf. Close hands the writing
 * to store, which prepares new files before it replaces old ones.
 */
#include "retrieval/ImageRetrievalIndexBasedOnGistis.h"
#include "retrieval/IndexFolderManifest.h"
#include "retrieval/ImageRetrievalIndexBasedOnTarfs.h"
#include "features/GaborFilterBank.h"
#include "features/PointDescriptor.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Registration.h"
#include "brioobj/Trace.h"
#include <cstdio>

namespace Image {

BOBJ_REGISTER_CLASS(CImageRetrievalIndexBasedOnGistis, u"Image.Analysis.ImageRetrievalIndexBasedOnGistis");

namespace {

constexpr int ArchiveBufferSize = 4096;
// The bank every new index describes images with: 9 orientations at 8
// scales over the frequency range (0.05, 6.0).
constexpr double BankLowFrequency = 0.05;
// The four bank values are used by Create only. Open takes the bank from the folder's GIST file,
// so a change here does not alter how existing folders describe images.
constexpr double BankHighFrequency = 6.0;
constexpr int BankOrientations = 9;
constexpr int BankScales = 8;

BObj::CUnicodeString pathOf(const BObj::CUnicodeString& folder, const char16_t* name)
{
    return BObj::FileSystem::Merge(folder, name);
}

// Passed both when the manifest is written and when it is opened, so the two calls must go on
// sharing it.
constexpr const char16_t* IndexKind = u"Image.Analysis.ImageRetrievalIndexBasedOnGistis";

// Every file of a stored index but the manifest.
#define GIST_INDEX_FILES                                                                                               \
    {                                                                                                                  \
        CImageRetrievalIndexBasedOnGistis::GistFileName, GistIndexCatalogueFiles.StringIdsFileName,                    \
            GistIndexCatalogueFiles.IdentitiesFileName, CImageRetrievalIndexBasedOnGistis::SearchIndexFileName         \
    }

bool holdsAnyFile(const BObj::CUnicodeString& folder)
{
    return HoldsAnyIndexFile(folder, GIST_INDEX_FILES) || HoldsAnyIndexFile(folder, {IndexManifestFileName});
}

// Create asks whether any file is there, Open whether all are. A folder holding only the search
// index file is therefore refused by both: Create raises ERR_RETRIEVAL_INDEX_EXISTS and Open
// returns false.
bool holdsEveryFile(const BObj::CUnicodeString& folder)
{
    return BObj::FileSystem::AccessFile(pathOf(folder, CImageRetrievalIndexBasedOnGistis::GistFileName)) &&
           CImageCatalogue::FilesExist(folder, GistIndexCatalogueFiles) &&
           BObj::FileSystem::AccessFile(pathOf(folder, CImageRetrievalIndexBasedOnGistis::SearchIndexFileName));
}

// Hands a loading archive to the callback, which must consume the whole file. The archive refers
// to the file and is declared after it, so it is destroyed first.
template<class TRead>
void readFile(const BObj::CUnicodeString& path, const TRead& read)
{
    BObj::CFile file(path, BObj::CFile::ModeRead);
    BObj::CArchive archive(file, BObj::CArchive::Loading, ArchiveBufferSize);
    read(archive);
    // Nothing may follow the stored object.
    if(archive.RemainingBytes() != 0) {
        archive.GenerateBadArchive();
    }
}

// The result is ignored on purpose of the call site: store cleans up here while another exception
// is on its way, and a file that cannot be removed must not replace that error.
void removeFile(const BObj::CUnicodeString& path)
{
    std::remove(BObj::FileSystem::ToSystemPath(path).c_str());
}

// The largest stored working side: every image is resized to the working
// size, so a stored size must not make that resize unbounded.
constexpr int MaxWorkingSide = 4096;

// The settings of "gist.dat" the GIST calculator accepts.
bool areGistSettingsValid(const CGistParams& params)
{
    // The width needs only one pixel per cell, but the height must be a multiple of the cells
    // down. With 4 x 4 cells a working size of 130 x 128 passes, while 128 x 130 fails because 130
    // % 4 is 2. CellsDown is tested before the remainder is taken, so a stored 0 cannot divide.
    // The filter bank must be set before the call.
    return params.Width >= 1 && params.Height >= 1 && params.Width <= MaxWorkingSide &&
           params.Height <= MaxWorkingSide && params.CellsAcross >= 1 && params.CellsDown >= 1 &&
           params.Width >= params.CellsAcross && params.Height % params.CellsDown == 0 &&
           params.FilterBank->GetFiltersCount() >= 1;
}

} // namespace

CImageRetrievalIndexBasedOnGistis::CGistisSearchIndexCallback::CGistisSearchIndexCallback(
    const BObj::CUnicodeString& messagePrefix, IImageRetrievalIndexCallback* caller, double startPercent,
    double endPercent)
    : translator(messagePrefix, caller, startPercent, endPercent)
{
}

// The prefix, the caller and the percent range were given to the translator at construction, so
// the report is passed on unchanged.
void CImageRetrievalIndexBasedOnGistis::CGistisSearchIndexCallback::OnProgress(double percent,
                                                                               const BObj::CUnicodeString& message)
{
    translator.OnProgress(percent, message);
}

CImageRetrievalIndexBasedOnGistis::CImageRetrievalIndexBasedOnGistis() = default;

// The last chance to write added images. An exception must not leave a destructor, so a failed
// write is only traced here; calling Close directly lets the caller see it.
CImageRetrievalIndexBasedOnGistis::~CImageRetrievalIndexBasedOnGistis()
{
    if(!isOpen) {
        return;
    }
    try {
        Close();
    } catch(const BObj::CException& e) {
        BObj::Trace(u"WARNING: exception in ~CImageRetrievalIndexBasedOnGistisis: %s", e.MessageText().Ptr());
    }
}


void CImageRetrievalIndexBasedOnGistis::Create(const BObj::CUnicodeString& newFolder)
{
    BObjAssert(!isOpen);
    // Refused here, not at Close after every image was added.
    if(!newFolder.IsEmpty() && !BObj::FileSystem::AccessDir(newFolder)) {
        BObj::GenerateCheck(ERR_RETRIEVAL_INDEX_NO_FOLDER, newFolder);
    }
    if(!newFolder.IsEmpty() && holdsAnyFile(newFolder)) {
        BObj::GenerateCheck(ERR_RETRIEVAL_INDEX_EXISTS, newFolder);
    }
    // From here to the assignments below everything is held in locals, so a failure to make a tool
    // or the bank leaves the members untouched and the index closed.
    const auto newCalculator =
        BObj::CreateObject<IGistDescriptorCalculator>(u"Image.Analysis.GistDescriptorCalculator");
    const BObj::CPtr<CGistisSearchIndex> newIndex(new CGistisSearchIndex);
    const auto builder = BObj::CreateObject<IGaborFilterBankBuilder>(u"Image.Analysis.GaborFilterBankBuilder");
    CGistParams params;
    params.FilterBank =
        builder->BuildByFrequencyRange(BankLowFrequency, BankHighFrequency, BankOrientations, BankScales);
    // The working size and the grid come from the members that store writes to the GIST file, so a
    // folder is reopened with the settings it was created with.
    params.Width = workingWidth;
    params.Height = workingHeight;
    params.CellsAcross = cellsAcross;
    params.CellsDown = cellsDown;
    newIndex->Initialize(hashOnAdd);

    folder = newFolder;
    // An index on a folder is written at Close even when no image was added; one in memory never
    // is.
    writeOnClose = !folder.IsEmpty();
    gistParams = params;
    calculator = newCalculator;
    searchIndex = newIndex;
    catalogue.Clear();
    isOpen = true;
}

// An absent folder or file gives false, while unreadable or mismatched content raises
// ERR_BAD_ARCHIVE. In both cases the open flag is still false, and the settings, catalogue and
// search index are still the old ones.
bool CImageRetrievalIndexBasedOnGistis::Open(const BObj::CUnicodeString& newFolder)
{
    BObjAssert(!isOpen);
    BObjAssert(!newFolder.IsEmpty());
    folder = newFolder;
    if(!BObj::FileSystem::AccessDir(folder) || !OpenIndexManifest(folder, IndexKind, GIST_INDEX_FILES) ||
       !holdsEveryFile(folder)) {
        return false;
    }
    const auto newCalculator =
        BObj::CreateObject<IGistDescriptorCalculator>(u"Image.Analysis.GistDescriptorCalculator");
    CGistParams params;
    readFile(pathOf(folder, GistFileName), [&](BObj::CArchive& archive) {
        // The order of these four numbers, with the bank after them, must match the order in which
        // store writes them.
        archive >> params.CellsAcross >> params.CellsDown >> params.Width >> params.Height;
        const BObj::CPtr<CBaseGaborFilterBank> bank(new CBaseGaborFilterBank);
        bank->Serialize(archive);
        // Assigned before the check, because areGistSettingsValid counts the filters of this bank.
        params.FilterBank = bank;
        if(!areGistSettingsValid(params)) {
            archive.GenerateBadArchive();
        }
    });
    // Loaded into a local because reading the search index below can still raise, and the member
    // must not change before that has succeeded.
    CImageCatalogue loadedCatalogue;
    loadedCatalogue.Load(folder, GistIndexCatalogueFiles);
    const BObj::CPtr<CGistisSearchIndex> newIndex(new CGistisSearchIndex);
    readFile(pathOf(folder, SearchIndexFileName), [&](BObj::CArchive& archive) {
        newIndex->Serialize(archive);
        // One value for each filter in each cell: 72 filters on a 4 x 4 grid need 72 * 4 * 4 =
        // 1152 values, and a search index with any other descriptor size is rejected.
        const int gistSize = params.FilterBank->GetFiltersCount() * params.CellsAcross * params.CellsDown;
        // Every image this index describes must fit the vocabulary.
        if(!newIndex->IsInitialized() || newIndex->GetDescriptorSize() != gistSize) {
            archive.GenerateBadArchive();
        }
    });

    // The folder's settings replace the object's own, so that new images and queries are described
    // exactly as the stored images were.
    cellsAcross = params.CellsAcross;
    cellsDown = params.CellsDown;
    workingWidth = params.Width;
    workingHeight = params.Height;
    gistParams = params;
    calculator = newCalculator;
    catalogue = std::move(loadedCatalogue);
    searchIndex = newIndex;
    // Written again only when an image is added.
    writeOnClose = false;
    isOpen = true;
    return true;
}

// Writes the GIST file and the search index under temporary names, then the catalogue, and only
// then renames the two over the old files. A failure before the renames leaves the old GIST and
// search index files in place.
void CImageRetrievalIndexBasedOnGistis::store()
{
    const BObj::CUnicodeString gistPath = pathOf(folder, GistFileName);
    const BObj::CUnicodeString indexPath = pathOf(folder, SearchIndexFileName);
    const BObj::CUnicodeString gistWritten = WriteSiblingFile(gistPath, [&](BObj::CArchive& archive) {
        archive << cellsAcross << cellsDown << workingWidth << workingHeight;
        gistParams.FilterBank->Serialize(archive);
    });
    BObj::CUnicodeString indexWritten;
    try {
        indexWritten = WriteSiblingFile(indexPath, [&](BObj::CArchive& archive) { searchIndex->Serialize(archive); });
        catalogue.Store(folder, GistIndexCatalogueFiles);
    } catch(...) {
        removeFile(gistWritten);
        // Still empty when the search index write itself failed; WriteSiblingFile has then removed
        // its own temporary file, and only the GIST one is left to delete.
        if(!indexWritten.IsEmpty()) {
            removeFile(indexWritten);
        }
        throw;
    }
    // The renames wait until every write has succeeded, because a replaced file cannot be brought
    // back. The manifest follows them, so it is written only when all the files carry their final
    // names.
    RenameSiblingOver(gistWritten, gistPath);
    RenameSiblingOver(indexWritten, indexPath);
    WriteIndexManifest(folder, IndexKind, GIST_INDEX_FILES);
}

void CImageRetrievalIndexBasedOnGistis::Close()
{
    checkOpen();
    if(writeOnClose) {
        BObjAssert(!folder.IsEmpty() && BObj::FileSystem::AccessDir(folder));
        store();
    }
    // Not reached when store raises: the index then stays open and marked for writing, so Close
    // can be called again.
    isOpen = false;
    folder = BObj::CUnicodeString();
    catalogue.Clear();
    writeOnClose = false;
}

bool CImageRetrievalIndexBasedOnGistis::IsIndexBuilt() const
{
    checkOpen();
    return searchIndex->IsInitialized();
}

void CImageRetrievalIndexBasedOnGistis::BuildIndex(IImageRetrievalIndexCallback* callback)
{
    checkOpen();
    if(callback != nullptr) {
        callback->OnProgress(100.0, u"Index already exists");
    }
}

void CImageRetrievalIndexBasedOnGistis::DropIndex(IImageRetrievalIndexCallback* callback)
{
    checkOpen();
    if(callback != nullptr) {
        callback->OnProgress(100.0, u"Can't drop index. Operation is unsupported.");
    }
}

bool CImageRetrievalIndexBasedOnGistis::AreIndexTablesSorted() const
{
    checkOpen();
    return true;
}

void CImageRetrievalIndexBasedOnGistis::SortIndexTables(IImageRetrievalIndexCallback* /*callback*/) {}

// The calculator holds the image between the two calls, so one index object describes one image at
// a time. The values number filters times cells, the size Open requires of the search index.
BObj::CPtr<IPointDescriptor> CImageRetrievalIndexBasedOnGistis::descriptorOf(IImage* image)
{
    calculator->SetImage(image);
    BObj::CArray<double> values;
    calculator->CalculateDescriptor(gistParams, values);
    BObjAssert(!values.IsEmpty());
    const BObj::CPtr<CPointDescriptor> descriptor(new CPointDescriptor);
    descriptor->SetFloat(values.GetPtr(), values.Size());
    return descriptor;
}

void CImageRetrievalIndexBasedOnGistis::AddImage(int imageIndex, const BObj::CUnicodeString& stringId, IImage* image)
{
    checkOpen();
    // Holds once per opened folder, at the first image added. Even an exact duplicate sets the
    // flag, since it changes the catalogue although the search index stays the same.
    if(!writeOnClose && !folder.IsEmpty()) {
        // The manifest goes before the folder's index changes.
        RemoveIndexManifest(folder);
        writeOnClose = true;
    }
    // The descriptor is computed inside the lambda, so it is skipped for an image whose identity
    // is catalogued already.
    catalogue.AddImage(imageIndex, stringId, image, [&] { searchIndex->AddImage(descriptorOf(image), imageIndex); });
}






// Hashed and plain searches have their own limits. This method and distanceLimit test the same
// condition, so a search always gets a matching pair of limits.
int CImageRetrievalIndexBasedOnGistis::resultsLimit() const
{
    return searchIndex->IsHashed() ? HashedResultsLimit : PlainResultsLimit;
}

double CImageRetrievalIndexBasedOnGistis::distanceLimit() const
{
    return searchIndex->IsHashed() ? HashedDistanceLimit : PlainDistanceLimit;
}

void CImageRetrievalIndexBasedOnGistis::FindSimilarImages(IImage* image, BObj::CArray<CSimilarImage>& results)
{
    checkOpen();
    const BObj::CPtr<IPointDescriptor> query = descriptorOf(image);
    BObj::CArray<CGistisMatch> matches;
    searchIndex->FindSimilarImages(*query, resultsLimit(), distanceLimit(), matches);
    // Emptied only after the search, so the caller's earlier results survive when the search
    // raises. The geometric hash index appends instead.
    results.DeleteAll();
    for(const CGistisMatch& match : matches) {
        // MatchesCount carries the match's rank here, not a number of matched points, and Score
        // carries its similarity.
        results.Add(CSimilarImage{match.ImageId, match.Rank, match.Similarity});
    }
}

BObj::CPtr<IMatchedImagesPairs>
CImageRetrievalIndexBasedOnGistis::FindSimilarPairs(IImageRetrievalIndex* other, IImageRetrievalIndexCallback* callback)
{
    // A null pointer and an index of another kind both give null here and fail the assertion.
    auto* otherGistis = dynamic_cast<CImageRetrievalIndexBasedOnGistis*>(other);
    BObjAssert(otherGistis != nullptr && otherGistis->searchIndex != nullptr && searchIndex != nullptr);
    BObj::CPtr<CGistisSearchIndexCallback> translator;
    if(callback != nullptr) {
        translator = new CGistisSearchIndexCallback(BObj::CUnicodeString(), callback, 0.0, PairSearchEndPercent);
    }
    BObj::CPtr<IMatchedImagesPairs> pairs;
    // Both limits follow this index's mode, whatever the mode of the other index.
    searchIndex->FindSimilarPairs(pairs, otherGistis->searchIndex.Ptr(), resultsLimit(), distanceLimit(),
                                  translator.Ptr());
    return pairs;
}

BObj::CPtr<IMatchedImagesPairs>
CImageRetrievalIndexBasedOnGistis::FindAllSimilarPairs(IImageRetrievalIndexCallback* callback)
{
    // The message goes out first, because the assertion below fails on every call.
    if(callback != nullptr) {
        callback->OnProgress(0.0, u"Operation is unsupported");
    }
    BObjAssert(false);
    return {};
}

} // namespace Image

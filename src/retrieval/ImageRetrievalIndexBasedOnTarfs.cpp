/*
 * Indexes images by their TARF features and finds similar ones. An image's features become hashed
 * items filed in an LSH index, while a catalogue and a record of extents are kept beside it under
 * the same image index. A search matches items, groups the matches by image pair and turns the
 * groups into scored pairs, whose images are checked against the catalogue. Preparers can identify
 * images and extract features on other threads, sharing the index's detector parameters and hash
 * keys. For a stored index the manifest is removed before the first change and written again as
 * the last step of Close.
 */
#include "retrieval/ImageRetrievalIndexBasedOnTarfs.h"
#include "retrieval/IndexFolderManifest.h"
#include "retrieval/RetrievalIndexProgress.h"
#include "retrieval/TarfIndexItems.h"
#include "lsh/InvertedLshMatchIndexWithBTrees.h"
#include "lsh/MatchedItemsPairsInMemory.h"
#include "lsh/MatchedItemsPairsWithSQLite.h"
#include "lsh/SQLiteDatabase.h"
#include "features/OpenCvHelper.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include "brioobj/FileSystem.h"
#include "brioobj/MemoryBudget.h"
#include "brioobj/Registration.h"
#include "brioobj/Trace.h"
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace Image {

BOBJ_ERROR(ERR_RETRIEVAL_INDEX_EXISTS, u"The folder '%1' already holds an image retrieval index");
BOBJ_ERROR(ERR_RETRIEVAL_INDEX_NO_FOLDER, u"The index folder '%1' does not exist or is not a folder");

BOBJ_REGISTER_CLASS(CImageRetrievalIndexBasedOnTarfs, u"Image.Analysis.ImageRetrievalIndexBasedOnTarfs");

namespace {

constexpr const char16_t* HashTablesIndexClass = u"Image.Analysis.InvertedLshMatchIndexWithHashTables";
constexpr const char16_t* BTreesIndexClass = u"Image.Analysis.InvertedLshMatchIndexWithBTrees";
constexpr int TarfDetectorKind = 0;
// A pair search reports its matching from 0 to this percent; sorting the matches, done for an
// index outside memory, takes the rest up to 100.
constexpr double SearchEndPercent = 90.0;

// A pair with this value on both sides marks the end of the pairs and names no image.
constexpr uint32_t NoImage = 0xFFFFFFFFu;
constexpr const char16_t* IndexKind = u"Image.Analysis.ImageRetrievalIndexBasedOnTarfs";
constexpr int ExtentsVersion = 1;
// One stored extent: image index, width, height and points count.
constexpr int ExtentBytes = 16;

// Every file of a stored index but the manifest.
#define TARF_INDEX_FILES                                                                                               \
    {                                                                                                                  \
        CImageRetrievalIndexBasedOnTarfs::SettingsFileName, CImageRetrievalIndexBasedOnTarfs::HashKeysFileName,        \
            TarfIndexCatalogueFiles.StringIdsFileName, TarfIndexCatalogueFiles.IdentitiesFileName,                     \
            CImageRetrievalIndexBasedOnTarfs::ExtentsFileName, CInvertedLSHMatchIndexWithBTrees::DatabaseFileName,     \
            CInvertedLSHMatchIndexWithBTrees::StateFileName                                                            \
    }

void storeExtents(const CImageExtents& extents, BObj::CArchive& archive)
{
    archive.SerializeVersion(ExtentsVersion);
    // Copying into a map puts the images in rising index order, so equal extents give equal bytes
    // whatever order the source container iterates in.
    std::map<uint32_t, CImageExtent> ordered(extents.begin(), extents.end());
    archive << static_cast<int>(ordered.size());
    for(const auto& [image, extent] : ordered) {
        archive << static_cast<int>(image) << extent.Width << extent.Height << extent.PointsCount;
    }
}

// The stored extents; each must be of a catalogued image, once, with no
// negative number, and nothing may follow them.
CImageExtents loadExtents(const BObj::CUnicodeString& path, const std::set<uint32_t>& catalogued)
{
    BObj::CFile file(path, BObj::CFile::ReadFlags);
    BObj::CArchive archive(file, BObj::CArchive::Loading, BObj::CArchive::DefaultBufferSize);
    archive.SerializeVersion(ExtentsVersion);
    int count = 0;
    archive >> count;
    // The count comes from the file, so it is tested against the record size before the loop
    // relies on it: a count of 3 stands for 3 * 16 = 48 bytes of records.
    archive.CheckStoredCount(count, ExtentBytes);
    CImageExtents extents;
    for(int i = 0; i < count; i++) {
        int image = 0;
        CImageExtent extent;
        archive >> image >> extent.Width >> extent.Height >> extent.PointsCount;
        // The sign of the image is tested before the casts, because -1 would turn into 0xFFFFFFFF,
        // the end mark of the pairs. A zero size is accepted, since AddImageFeatures stores 0 by 0
        // for an image it has not seen. The emplace comes last and fails on a second record of the
        // same image.
        if(image < 0 || extent.Width < 0 || extent.Height < 0 || extent.PointsCount < 0 ||
           catalogued.count(static_cast<uint32_t>(image)) == 0 ||
           !extents.emplace(static_cast<uint32_t>(image), extent).second) {
            archive.GenerateBadArchive();
        }
    }
    if(archive.RemainingBytes() != 0) {
        archive.GenerateBadArchive();
    }
    return extents;
}

// The images a catalogue holds, as the pairs name them.
std::set<uint32_t> cataloguedImages(const CImageCatalogue& catalogue)
{
    BObj::CArray<int> indices;
    catalogue.GetImageIndices(indices);
    std::set<uint32_t> images;
    for(const int index : indices) {
        images.insert(static_cast<uint32_t>(index));
    }
    return images;
}

// The LSH database of a stored index, named when its postings name an image
// that the catalogue does not hold (the database was damaged).
[[noreturn]] void failUncataloguedImage(const BObj::CUnicodeString& folder, uint32_t image)
{
    const BObj::CUnicodeString database = BObj::FileSystem::Merge(folder, CInvertedLSHMatchIndexWithBTrees::DatabaseFileName);
    BObj::GenerateCheck(ERR_LSH_DATABASE_DAMAGED, database,
                        BObj::Sprintf(u"it names the image %u that the catalogue does not hold", image));
}

// The hash keys as the weights of stored postings: a key that these hash
// keys cannot have made comes from a damaged database.
class CStoredKeysIdf : public IIdfCalculatorForInvertedLshIndex {
public:
    CStoredKeysIdf(const BObj::CPtr<CTARFDescriptorsHashKeys>& keys, const BObj::CUnicodeString& folder)
        : hashKeys(keys), indexFolder(folder)
    {
    }

    // The table is selected in the shared hash keys, not in a copy. The key checks and weights
    // that follow are all relative to it, so it must be selected before a key of that table is
    // asked about.
    void SelectTable(int tableIndex) override { hashKeys->SelectTable(tableIndex); }
    float GetIdf(uint64_t key) override
    {
        // The check precedes the lookup, so a key that cannot exist ends in a named database error
        // and no weight is computed for it.
        check(key);
        return hashKeys->GetIdf(key);
    }
    bool IsStopKey(uint64_t key) override
    {
        check(key);
        return hashKeys->IsStopKey(key);
    }

private:
    BObj::CPtr<CTARFDescriptorsHashKeys> hashKeys;
    BObj::CUnicodeString indexFolder;

    void check(uint64_t key) const
    {
        if(!hashKeys->IsKeyOfCurrentTable(key)) {
            BObj::GenerateCheck(
                ERR_LSH_DATABASE_DAMAGED,
                BObj::FileSystem::Merge(indexFolder, CInvertedLSHMatchIndexWithBTrees::DatabaseFileName),
                BObj::Sprintf(u"the hash key %llu holds a word beyond the vocabulary", static_cast<unsigned long long>(key)));
        }
    }
};

// Image pairs of stored indexes with every image checked against the
// catalogue of its index.
class CCataloguedImagesPairs : public IMatchedImagesPairs {
public:
    // Holds its own set of images and its own folder name, so later additions to the index, or its
    // Close, which clears the catalogue, do not change what the pairs are checked against.
    struct CSide {
        std::set<uint32_t> Images;
        BObj::CUnicodeString Folder;
    };

    CCataloguedImagesPairs(const BObj::CPtr<IMatchedImagesPairs>& found, CSide thisIndex, CSide otherIndex)
        : pairs(found), thisSide(std::move(thisIndex)), otherSide(std::move(otherIndex))
    {
    }

    CMatchedImagesPair GetNextImagesPair() override
    {
        const CMatchedImagesPair pair = pairs->GetNextImagesPair();
        // The end mark must pass before the checks: it is not an image, and looking it up in the
        // catalogues would report a damaged database at the end of a good search. A pair with the
        // mark on one side alone is still checked. Checking happens pair by pair, so a bad image
        // raises its error when its pair is reached, not when the search is made.
        if(pair.ThisImageId == NoImage && pair.OtherImageId == NoImage) {
            return pair;
        }
        check(thisSide, pair.ThisImageId);
        check(otherSide, pair.OtherImageId);
        return pair;
    }
    void Reset() override { pairs->Reset(); }
    int64_t GetTotalCount() const override { return pairs->GetTotalCount(); }
    int64_t GetProcessedCount() const override { return pairs->GetProcessedCount(); }

private:
    BObj::CPtr<IMatchedImagesPairs> pairs;
    CSide thisSide;
    CSide otherSide;

    static void check(const CSide& side, uint32_t image)
    {
        if(side.Images.count(image) == 0) {
            failUncataloguedImage(side.Folder, image);
        }
    }
};

// The TARF features of an image by the extractor and the detector
// parameters.
BObj::CArray<CTARFFeature> extractTarfFeatures(ITARFFeaturesExtractor& extractor, ITARFDetectorParams* params,
                                               IImage* image)
{
    // The image is handed over in one call and its features are taken in the next, so the
    // extractor holds state between them. Two threads must not share one extractor, which is why
    // each preparer creates its own.
    extractor.SetImage(image);
    BObj::CArray<CTARFFeature> features;
    extractor.Extract(params, features);
    return features;
}

// An image a preparer identified: the image until its features are
// extracted, then the entries of the LSH index for them (built for image
// index 0, given the image's index when added), and the detector parameters
// and hash keys they are for.
class CPreparedTarfImage : public IPreparedRetrievalImage {
public:
    // The identity and the size are taken at once, because Extract lets go of the image and
    // AddPreparedImage needs both afterwards. The image must not be null.
    CPreparedTarfImage(IImage* image, const BObj::CPtr<ITARFDetectorParams>& params,
                       const BObj::CPtr<const CTARFDescriptorsHashKeys>& keys)
        : Image(image), Identity(CalculateImageIdentity(image)), Params(params), Keys(keys),
          Width(image->GetInfo()->GetWidth()), Height(image->GetInfo()->GetHeight())
    {
    }

    BObj::CUnicodeString GetIdentity() const override { return Identity; }
    bool HasFeatures() const override { return Extracted; }

    // Only reads the parameters and the hash keys.
    void Extract(ITARFFeaturesExtractor& extractor)
    {
        // A repeated call does nothing, so AddPreparedImage can call this whether or not a
        // preparer has already done the work.
        if(Extracted) {
            return;
        }
        const BObj::CArray<CTARFFeature> features = extractTarfFeatures(extractor, Params.Ptr(), Image.Ptr());
        Items = BuildTarfIndexItems(0, features, *Keys);
        // The count is kept because the features themselves are dropped on return, and the extent
        // records the number of features, not of index items.
        FeaturesCount = features.Size();
        // Set after the work has succeeded: if the extraction throws, the image is still held and
        // the call can be repeated. Once the items exist the picture is no longer needed, and its
        // reference is released to save memory while the prepared image waits to be added.
        Extracted = true;
        Image = nullptr;
    }

    BObj::CPtr<IImage> Image;
    const BObj::CUnicodeString Identity;
    const BObj::CPtr<ITARFDetectorParams> Params;
    const BObj::CPtr<const CTARFDescriptorsHashKeys> Keys;
    // The picture's size, kept for the index's record of it.
    const int Width;
    const int Height;
    BObj::CArray<CInvertedLshIndexItem> Items;
    int FeaturesCount = 0;
    bool Extracted = false;
};

// The preparers alive: each is made for a thread of its own, so from the
// second on they run at once, and OpenCV runs its parallel loops on their
// threads alone (its own threads would only compete with them for the
// processors; one preparer keeps them).
class CConcurrentPreparers {
public:
    CConcurrentPreparers()
    {
        const std::lock_guard<std::mutex> lock(state().Mutex);
        // The count is still that of the earlier preparers here: the first finds 0 and changes
        // nothing, the second finds 1 and switches OpenCV to serial loops, the third finds 2 and
        // leaves them so. The increment comes last, so that a failure to switch leaves the count
        // as it was; no destructor would run to take it back.
        if(state().Alive == 1) {
            state().SerialLoops = std::make_unique<COpenCvSerialLoops>();
        }
        ++state().Alive;
    }
    ~CConcurrentPreparers()
    {
        const std::lock_guard<std::mutex> lock(state().Mutex);
        // Mirrors the constructor: going from 3 to 2 keeps the serial loops, going from 2 to 1
        // ends them for the one preparer left.
        if(--state().Alive == 1) {
            state().SerialLoops.reset();
        }
    }
    CConcurrentPreparers(const CConcurrentPreparers&) = delete;
    CConcurrentPreparers& operator=(const CConcurrentPreparers&) = delete;

private:
    struct CState {
        std::mutex Mutex;
        int Alive = 0;
        std::unique_ptr<COpenCvSerialLoops> SerialLoops;
    };

    static CState& state()
    {
        // One state for the whole process, created on first use; the language makes that first
        // creation safe between threads, and the mutex inside guards everything after it.
        static CState shared;
        return shared;
    }
};

// A preparer with an extractor of its own; the parameters and hash keys are
// only read.
class CTarfImagePreparer : public IRetrievalImagePreparer {
public:
    CTarfImagePreparer(const BObj::CPtr<ITARFDetectorParams>& params,
                       const BObj::CPtr<const CTARFDescriptorsHashKeys>& keys)
        : params(params), keys(keys),
          extractor(BObj::CreateObject<ITARFFeaturesExtractor>(u"Image.Analysis.TARFFeaturesExtractor"))
    {
    }

    BObj::CPtr<IPreparedRetrievalImage> Identify(IImage* image) override
    {
        BObjAssert(image != nullptr);
        // Takes the identity and the size but extracts nothing, so a caller can look at the
        // identity before paying for the features.
        return BObj::CPtr<IPreparedRetrievalImage>(new CPreparedTarfImage(image, params, keys));
    }

    void ExtractFeatures(IPreparedRetrievalImage& image) override
    {
        auto* prepared = dynamic_cast<CPreparedTarfImage*>(&image);
        // Compares the parameter objects, not their values: an image identified by a preparer with
        // another object is refused even if the settings are equal.
        BObjAssert(prepared != nullptr && prepared->Params == params);
        prepared->Extract(*extractor);
    }

private:
    // Declared first so that the preparer is counted before its extractor is created and uncounted
    // after the extractor is gone. If creating the extractor throws, this member's destructor
    // takes the count back.
    const CConcurrentPreparers concurrent;
    const BObj::CPtr<ITARFDetectorParams> params;
    const BObj::CPtr<const CTARFDescriptorsHashKeys> keys;
    const BObj::CPtr<ITARFFeaturesExtractor> extractor;
};

bool isInMemoryFolder(const BObj::CUnicodeString& folder)
{
    return folder.CompareNoCase(CImageRetrievalIndexBasedOnTarfs::InMemoryFolderName) == 0;
}

// The files whose presence shows that a folder holds an index.
bool holdsIndex(const BObj::CUnicodeString& folder)
{
    // One file is enough, with or without the manifest, so a folder whose change was broken off
    // also counts as holding an index and Create will not write over it.
    return HoldsAnyIndexFile(folder, TARF_INDEX_FILES) || HoldsAnyIndexFile(folder, {IndexManifestFileName});
}

} // namespace

// The hash keys start as an empty object, not as null; Create and Open replace it with usable
// keys.
CImageRetrievalIndexBasedOnTarfs::CImageRetrievalIndexBasedOnTarfs() : hashKeys(new CTARFDescriptorsHashKeys) {}

CImageRetrievalIndexBasedOnTarfs::~CImageRetrievalIndexBasedOnTarfs()
{
    if(!isOpen) {
        return;
    }
    // An exception leaving a destructor would end the program, so a failed Close is just traced
    // here. A caller that must know whether the index was stored has to call Close itself.
    try {
        Close();
    } catch(const BObj::CException& e) {
        BObj::Trace(u"WARNING: exception in ~CImageRetrievalIndexBasedOnTarfs: %s", e.MessageText().Ptr());
    }
}

void CImageRetrievalIndexBasedOnTarfs::Create(const BObj::CUnicodeString& newFolder)
{
    BObjAssert(!isOpen);
    // There are three cases. The in-memory name selects hash tables and an empty folder; an empty
    // name selects B-trees that have no folder; a real folder selects B-trees stored in it. In the
    // first two the folder member ends up empty, which is what later keeps Close from writing
    // anything.
    const bool memory = isInMemoryFolder(newFolder);
    if(!memory && !newFolder.IsEmpty()) {
        BObjAssert(BObj::FileSystem::AccessDir(newFolder));
        if(holdsIndex(newFolder)) {
            BObj::GenerateCheck(ERR_RETRIEVAL_INDEX_EXISTS, newFolder);
        }
    }
    const auto params = BObj::CreateObject<ITARFDetectorParams>(u"Image.Analysis.TARFDetectorParams");
    // These numbers are stored with the index, and Open loads the stored ones, so changing them
    // here affects newly created indexes alone.
    params->SetMaxPointsCount(3000);
    params->SetDetectorKind(TarfDetectorKind);
    params->SetCentralPointsCount(1000);
    params->SetMaxNeighboursCount(7);
    const auto newExtractor = BObj::CreateObject<ITARFFeaturesExtractor>(u"Image.Analysis.TARFFeaturesExtractor");
    // New keys, so that the preparers of an earlier opening keep theirs.
    const BObj::CPtr<CTARFDescriptorsHashKeys> newKeys(new CTARFDescriptorsHashKeys);
    // The keys must be initialized before the LSH index is created, since its parameters come from
    // them.
    newKeys->Initialize(TarfDetectorKind);
    const BObj::CUnicodeString className = memory ? HashTablesIndexClass : BTreesIndexClass;
    const BObj::CUnicodeString lshFolder = memory ? BObj::CUnicodeString() : newFolder;
    const auto newIndex = BObj::CreateObject<IInvertedLshMatchIndex>(className);
    newIndex->Create(newKeys->GetIndexParams().Ptr(), lshFolder);
    // This condition is also what makes the unchecked cast below valid: a B-tree index was created
    // in exactly this case. For a budget of 1 GiB the held rows may take 32 MiB, which the
    // division turns into a number of rows.
    if(!memory) {
        // The key rows of a new index wait in memory for the sort, which then
        // need not read them back; a thirty-second of the memory budget holds them.
        static_cast<CInvertedLSHMatchIndexWithBTrees&>(*newIndex).HoldAddedRows(
            static_cast<int64_t>(BObj::GetMemoryBudget() / 32 / sizeof(CKeyIdAndAux)));
    }

    // Everything that can be refused has been done on locals by now, so a failure above leaves the
    // index closed with its earlier members untouched.
    folder = lshFolder;
    inMemory = memory;
    lshClassName = className;
    detectorParams = params;
    hashKeys = newKeys;
    extractor = newExtractor;
    lshIndex = newIndex;
    settingsChanged = !folder.IsEmpty();
    catalogue.Clear();
    // A stored index holds its (empty) catalogue files from its first Close.
    catalogueChanged = !folder.IsEmpty();
    extents.clear();
    // The folder was refused if it held a manifest, so there is none to remove: the index starts
    // out as changing, and Close writes its first manifest.
    changing = !folder.IsEmpty();
    isOpen = true;
}

bool CImageRetrievalIndexBasedOnTarfs::Open(const BObj::CUnicodeString& newFolder)
{
    BObjAssert(!isOpen);
    BObjAssert(!newFolder.IsEmpty());
    folder = newFolder;
    // The manifest is opened before any other file is read, as the later steps rely on what it
    // vouches for. The members are filled as the steps succeed; isOpen is set last, so a false
    // return or an exception leaves the index closed even though some members are already
    // replaced.
    if(!BObj::FileSystem::AccessDir(folder) || !OpenIndexManifest(folder, IndexKind, TARF_INDEX_FILES)) {
        return false;
    }
    const BObj::CUnicodeString settingsPath = BObj::FileSystem::Merge(folder, SettingsFileName);
    if(!BObj::FileSystem::AccessFile(settingsPath)) {
        return false;
    }
    detectorParams = BObj::CreateObject<ITARFDetectorParams>(u"Image.Analysis.TARFDetectorParams");
    LoadIndexFile(settingsPath, *detectorParams);
    extractor = BObj::CreateObject<ITARFFeaturesExtractor>(u"Image.Analysis.TARFFeaturesExtractor");
    const BObj::CUnicodeString keysPath = BObj::FileSystem::Merge(folder, HashKeysFileName);
    if(!BObj::FileSystem::AccessFile(keysPath)) {
        return false;
    }
    hashKeys = new CTARFDescriptorsHashKeys;
    LoadIndexFile(keysPath, *hashKeys);
    if(!CImageCatalogue::FilesExist(folder, TarfIndexCatalogueFiles)) {
        return false;
    }
    catalogue.Load(folder, TarfIndexCatalogueFiles);
    // The catalogue must be loaded first, because each stored extent is checked against its
    // images.
    extents = loadExtents(BObj::FileSystem::Merge(folder, ExtentsFileName), cataloguedImages(catalogue));
    catalogueChanged = false;
    settingsChanged = false;
    // Opening is no change: the manifest stays in the folder, and a Close without changes in
    // between writes no file.
    changing = false;
    // An index made of hash tables has no folder, so a stored one is made of B-trees.
    lshClassName = BTreesIndexClass;
    inMemory = false;
    lshIndex = BObj::CreateObject<IInvertedLshMatchIndex>(lshClassName);
    // The manifest vouched for every byte of the database: SQLite's own
    // check of its structure would only read it once more.
    static_cast<CInvertedLSHMatchIndexWithBTrees&>(*lshIndex).SkipStructureCheckAtOpen();
    isOpen = lshIndex->Open(hashKeys->GetIndexParams().Ptr(), folder);
    return isOpen;
}

void CImageRetrievalIndexBasedOnTarfs::checkFolderForWriting() const
{
    BObjAssert(!folder.IsEmpty() && BObj::FileSystem::AccessDir(folder));
}

// The manifest goes before the first byte of the folder changes.
void CImageRetrievalIndexBasedOnTarfs::beginChange()
{
    // Runs before every operation that alters the index, but removes the manifest just once per
    // opening. The flag is set after the removal, so if that fails the change does not start and
    // the next attempt tries again. A run that stops before Close leaves a folder without a
    // manifest.
    if(!changing && !folder.IsEmpty() && !inMemory) {
        RemoveIndexManifest(folder);
        changing = true;
    }
}

void CImageRetrievalIndexBasedOnTarfs::Close()
{
    checkOpen();
    // Set by Create alone, as the settings and hash keys do not change in an open index. This flag
    // and the next are cleared after their files are written, so when a write fails the index is
    // still open and Close can be called again.
    if(settingsChanged) {
        checkFolderForWriting();
        BObjAssert(detectorParams != nullptr && hashKeys->IsInitialized());
        StoreIndexFile(BObj::FileSystem::Merge(folder, SettingsFileName), *detectorParams);
        StoreIndexFile(BObj::FileSystem::Merge(folder, HashKeysFileName), *hashKeys);
        settingsChanged = false;
    }
    if(catalogueChanged) {
        checkFolderForWriting();
        catalogue.Store(folder, TarfIndexCatalogueFiles);
        const BObj::CUnicodeString extentsPath = BObj::FileSystem::Merge(folder, ExtentsFileName);
        // The extents are written to a sibling file that then takes the place of the old one, so a
        // failed write leaves the old file whole.
        RenameSiblingOver(WriteSiblingFile(extentsPath, [&](BObj::CArchive& archive) { storeExtents(extents, archive); }),
                          extentsPath);
        catalogueChanged = false;
    }
    // Cleared before the LSH index is closed: if that fails, this index counts as closed, its
    // destructor does not try again, and no manifest is written for the folder.
    isOpen = false;
    catalogue.Clear();
    extents.clear();
    lshIndex->Close();
    // The manifest comes last, once the database is closed and its bytes are final, since it
    // vouches for the files as they stand at this moment.
    if(changing) {
        changing = false;
        WriteIndexManifest(folder, IndexKind, TARF_INDEX_FILES);
    }
}


bool CImageRetrievalIndexBasedOnTarfs::IsIndexBuilt() const
{
    checkOpen();
    return lshIndex->IsIndexBuilt();
}

void CImageRetrievalIndexBasedOnTarfs::BuildIndex(IImageRetrievalIndexCallback* callback)
{
    checkOpen();
    // Building alters the database although no image is added, so the manifest has to go first.
    // Without a callback the translator stays null and the build reports nothing.
    beginChange();
    BObj::CPtr<CInvertedIndexCallback> translator;
    if(callback != nullptr) {
        translator = new CInvertedIndexCallback(u"Building search index. ", callback, 0.0, 100.0);
    }
    lshIndex->BuildIndex(translator.Ptr());
}

void CImageRetrievalIndexBasedOnTarfs::DropIndex(IImageRetrievalIndexCallback* callback)
{
    checkOpen();
    // The LSH index alone is told to drop; the catalogue and the extents stay, so the images
    // remain known to this index.
    beginChange();
    BObj::CPtr<CInvertedIndexCallback> translator;
    if(callback != nullptr) {
        translator = new CInvertedIndexCallback(u"Dropping search index. ", callback, 0.0, 100.0);
    }
    lshIndex->DropIndex(translator.Ptr());
}

bool CImageRetrievalIndexBasedOnTarfs::AreIndexTablesSorted() const
{
    checkOpen();
    return lshIndex->AreTablesSorted();
}

void CImageRetrievalIndexBasedOnTarfs::SortIndexTables(IImageRetrievalIndexCallback* callback)
{
    checkOpen();
    // Counts as a change even when the tables are already sorted: the manifest is removed and
    // Close writes it anew.
    beginChange();
    BObj::CPtr<CInvertedIndexCallback> translator;
    if(callback != nullptr) {
        translator = new CInvertedIndexCallback(u"Sorting index tables. ", callback, 0.0, 100.0);
    }
    lshIndex->SortTables(translator.Ptr());
}

BObj::CArray<CTARFFeature> CImageRetrievalIndexBasedOnTarfs::extractFeatures(IImage* image)
{
    return extractTarfFeatures(*extractor, detectorParams.Ptr(), image);
}

void CImageRetrievalIndexBasedOnTarfs::indexFeatures(int imageIndex, const BObj::CArray<CTARFFeature>& features,
                                                     int width, int height)
{
    indexItems(imageIndex, BuildTarfIndexItems(imageIndex, features, *hashKeys), features.Size(), width, height);
}

void CImageRetrievalIndexBasedOnTarfs::indexItems(int imageIndex, const BObj::CArray<CInvertedLshIndexItem>& items,
                                                  int featuresCount, int width, int height)
{
    // The extent is recorded after the items are filed, so a failed addition leaves no extent
    // behind.
    lshIndex->Add(items, hashKeys.Ptr());
    extents[static_cast<uint32_t>(imageIndex)] = CImageExtent{width, height, featuresCount};
}

void CImageRetrievalIndexBasedOnTarfs::catalogueChangedIfStored()
{
    // An index without a folder must not get the flag: Close would then check for a folder to
    // write to and fail.
    if(!folder.IsEmpty()) {
        catalogueChanged = true;
    }
}

void CImageRetrievalIndexBasedOnTarfs::AddImage(int imageIndex, const BObj::CUnicodeString& stringId, IImage* image)
{
    checkOpen();
    beginChange();
    // Extraction and filing are passed to the catalogue as a step for it to run. The step holds
    // references to locals and arguments, so it must run before this call returns.
    catalogue.AddImage(imageIndex, stringId, image, [&] {
        const BObj::CPtr<IImageInfo> info = image->GetInfo();
        indexFeatures(imageIndex, extractFeatures(image), info->GetWidth(), info->GetHeight());
    });
    catalogueChangedIfStored();
}

BObj::CPtr<IRetrievalImagePreparer> CImageRetrievalIndexBasedOnTarfs::CreateImagePreparer()
{
    checkOpen();
    // The helper library is loaded here, on the index's thread, before any
    // preparer runs on its own.
    GetOpenCvHelperLibrary();
    // The preparer shares these very objects. Create and Open put new ones in their place, so a
    // preparer kept from an earlier opening goes on working with its own, but its images no longer
    // fit this index.
    return BObj::CPtr<IRetrievalImagePreparer>(new CTarfImagePreparer(detectorParams, hashKeys.Ptr()));
}

void CImageRetrievalIndexBasedOnTarfs::AddPreparedImage(int imageIndex, const BObj::CUnicodeString& stringId,
                                                        IPreparedRetrievalImage& image)
{
    checkOpen();
    auto* prepared = dynamic_cast<CPreparedTarfImage*>(&image);
    // Refuses images of another kind of index and those prepared with the parameters of another
    // opening. The keys are compared as well, because items hashed with other keys would be filed
    // under values that this index's searches do not look for.
    BObjAssert(prepared != nullptr && prepared->Params == detectorParams);
    beginChange();
    BObjAssert(prepared->Keys == hashKeys.Ptr());
    catalogue.AddImageWithIdentity(imageIndex, stringId, prepared->Identity, [&] {
        // Does nothing if a preparer has extracted the features already; otherwise the work is
        // done here, with the index's own extractor.
        prepared->Extract(*extractor);
        // The items were built for image 0. If the image is added as 57, they must name 57 before
        // they are filed, or their matches would be credited to image 0.
        SetTarfItemsImageIndex(prepared->Items, imageIndex);
        indexItems(imageIndex, prepared->Items, prepared->FeaturesCount, prepared->Width, prepared->Height);
    });
    // Releases the memory once the items are filed. The image still counts as extracted, so it
    // serves for one addition: a second would have no items left to file.
    prepared->Items.DeleteAll();
    catalogueChangedIfStored();
}

void CImageRetrievalIndexBasedOnTarfs::SetSearchThreads(int threads)
{
    BObjAssert(threads >= 0);
    // Needs no open index and applies to pair searches made afterwards; FindSimilarImages does not
    // use it.
    searchThreads = threads;
}

void CImageRetrievalIndexBasedOnTarfs::AddImageFeatures(int imageIndex, const BObj::CUnicodeString& stringId,
                                                        const BObj::CArray<CTARFFeature>& features)
{
    checkOpen();
    // Checked up front because the items are filed before the catalogue takes the image here: a
    // repeated index noticed afterwards would already have left its items in the LSH index.
    BObjAssert(!catalogue.Has(imageIndex));
    beginChange();
    // Without the image its size is unknown: its pairs are verified without it.
    indexFeatures(imageIndex, features, 0, 0);
    catalogue.AddImageWithoutIdentity(imageIndex, stringId);
    catalogueChangedIfStored();
}





void CImageRetrievalIndexBasedOnTarfs::FindSimilarImages(IImage* image, BObj::CArray<CSimilarImage>& results)
{
    // The other overload hands back the model of the best match; here it is dropped.
    std::array<double, 4> model{1.0, 0.0, 0.0, 0.0};
    FindSimilarImages(image, results, model);
}

void CImageRetrievalIndexBasedOnTarfs::FindSimilarImages(IImage* image, BObj::CArray<CSimilarImage>& results,
                                                         std::array<double, 4>& model)
{
    checkOpen();
    const BObj::CArray<CTARFFeature> features = extractFeatures(image);
    // The picture is treated as the one image, number 0, of a small index of its own. The extent
    // below uses the same number, and the loop asserts it for each pair.
    const BObj::CArray<CInvertedLshIndexItem> items = BuildTarfIndexItems(0, features, *hashKeys);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const auto queryExtent =
        std::make_shared<const CImageExtents>(CImageExtents{{0u, CImageExtent{info->GetWidth(), info->GetHeight(), features.Size()}}});
    const auto query = BObj::CreateObject<IInvertedLshMatchIndex>(lshClassName);
    // Created with this index's parameters so that the two can be matched, and without a folder so
    // that the query is not stored beside the index. It must be filled and built before the match.
    query->Create(hashKeys->GetIndexParams().Ptr(), BObj::CUnicodeString());
    query->Add(items, hashKeys.Ptr());
    query->BuildIndex(nullptr);
    const BObj::CPtr<CStoredKeysIdf> idf(new CStoredKeysIdf(hashKeys, folder));
    const BObj::CPtr<IMatchedItemsPairs> matched =
        lshIndex->Match(query.Ptr(), hashKeys->GetAuxDataMatcher().Ptr(), idf.Ptr(), nullptr);
    results.DeleteAll();
    // The old results are cleared before this return, so a search without matches gives an empty
    // list and leaves the caller's model as it was passed in.
    if(matched->GetPairsCount() == 0) {
        return;
    }
    BObj::CPtr<IMatchedItemsPairsGroupedByImage> grouped;
    if(inMemory) {
        grouped = new CMatchedImagesPairsInMemory(matched.Ptr());
    } else {
        grouped = new CMatchedImagesPairsWithSQLite(matched.Ptr(), nullptr);
    }
    CMatchedImagesPairs pairs(grouped.Ptr(), std::make_shared<const CImageExtents>(extents), queryExtent);
    // A score must be above 0 to set the model, and a tie keeps the earlier one: with scores 0.4,
    // 0.7 and 0.7 the model is that of the second pair.
    double bestScore = 0.0;
    const std::set<uint32_t> images = cataloguedImages(catalogue);
    for(CMatchedImagesPair pair = pairs.GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu;
        pair = pairs.GetNextImagesPair()) {
        BObjAssert(pair.OtherImageId == 0);
        if(images.count(pair.ThisImageId) == 0) {
            failUncataloguedImage(folder, pair.ThisImageId);
        }
        // Results keep the order in which the pairs arrive; nothing is sorted here.
        results.Add(CSimilarImage{static_cast<int>(pair.ThisImageId), pair.InliersCount, pair.Score});
        if(pair.Score > bestScore) {
            // The parameters belong to the pair returned last, so they must be taken before the
            // next one is asked for.
            pairs.GetParams(model.data());
            bestScore = pair.Score;
        }
    }
}

BObj::CPtr<IMatchedImagesPairs>
CImageRetrievalIndexBasedOnTarfs::collectPairs(const BObj::CPtr<IMatchedItemsPairs>& matched,
                                               const CImageRetrievalIndexBasedOnTarfs& other,
                                               IImageRetrievalIndexCallback* callback)
{
    if(callback != nullptr) {
        callback->OnProgress(SearchEndPercent,
                             BObj::Sprintf(u"Search in inverse index done. Collecting data for all image pairs, "
                                           u"%i matched descriptors found",
                                           static_cast<int>(matched->GetPairsCount())));
    }
    BObj::CPtr<IMatchedItemsPairsGroupedByImage> grouped;
    // In-memory matches are grouped without progress reports; the SQLite grouping sorts them and
    // reports that between 90 and 100.
    if(inMemory) {
        grouped = new CMatchedImagesPairsInMemory(matched.Ptr());
    } else {
        BObj::CPtr<CSortTableCallback> sortProgress;
        if(callback != nullptr) {
            sortProgress = new CSortTableCallback(u"Sorting matched descriptors. ", callback, SearchEndPercent, 100.0);
        }
        grouped = new CMatchedImagesPairsWithSQLite(matched.Ptr(), sortProgress.Ptr());
    }
    // This index's extents go first and the other's second, in step with ThisImageId and
    // OtherImageId. Both are copies, so later additions to either index do not affect these pairs.
    const BObj::CPtr<IMatchedImagesPairs> verified(
        new CMatchedImagesPairs(grouped.Ptr(), std::make_shared<const CImageExtents>(extents),
                                std::make_shared<const CImageExtents>(other.extents), searchThreads));
    // The wrapper checks each pair as it is fetched, with each side naming its own folder, so an
    // error points to the index whose database is damaged.
    return BObj::CPtr<IMatchedImagesPairs>(new CCataloguedImagesPairs(
        verified, {cataloguedImages(catalogue), folder}, {cataloguedImages(other.catalogue), other.folder}));
}

BObj::CPtr<IMatchedImagesPairs>
CImageRetrievalIndexBasedOnTarfs::FindSimilarPairs(IImageRetrievalIndex* other, IImageRetrievalIndexCallback* callback)
{
    checkOpen();
    auto* otherTarfs = dynamic_cast<CImageRetrievalIndexBasedOnTarfs*>(other);
    // The cast gives null for a null argument as well as for another kind of index, so both are
    // refused here.
    BObjAssert(otherTarfs != nullptr && otherTarfs->lshIndex != nullptr);
    // Matches are found by equal hash keys, which mean the same thing in both indexes only if
    // their keys are compatible.
    BObjAssert(hashKeys->IsCompatible(otherTarfs->hashKeys.Ptr()));
    BObj::CPtr<CInvertedIndexCallback> translator;
    if(callback != nullptr) {
        translator = new CInvertedIndexCallback(u"Searching in inverted index. ", callback, 0.0, SearchEndPercent);
    }
    const BObj::CPtr<CStoredKeysIdf> idf(new CStoredKeysIdf(hashKeys, folder));
    const BObj::CPtr<IMatchedItemsPairs> matched = lshIndex->Match(
        otherTarfs->lshIndex.Ptr(), hashKeys->GetAuxDataMatcher().Ptr(), idf.Ptr(), translator.Ptr());
    return collectPairs(matched, *otherTarfs, callback);
}

BObj::CPtr<IMatchedImagesPairs>
CImageRetrievalIndexBasedOnTarfs::FindAllSimilarPairs(IImageRetrievalIndexCallback* callback)
{
    checkOpen();
    BObj::CPtr<CInvertedIndexCallback> translator;
    if(callback != nullptr) {
        translator = new CInvertedIndexCallback(u"Searching in inverted index. ", callback, 0.0, SearchEndPercent);
    }
    const BObj::CPtr<CStoredKeysIdf> idf(new CStoredKeysIdf(hashKeys, folder));
    const BObj::CPtr<IMatchedItemsPairs> matched =
        lshIndex->MatchAllPairs(hashKeys->GetAuxDataMatcher().Ptr(), idf.Ptr(), translator.Ptr());
    // The index stands on both sides, so each image of a pair is checked against the same
    // catalogue and uses the same extents.
    return collectPairs(matched, *this, callback);
}

} // namespace Image

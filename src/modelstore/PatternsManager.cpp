/*
 * Provides the one patterns manager of the process, built under a lock on first request and handed
 * out through the object factory by its registered name. As a model data cache it supplies the
 * shared-files folder to search and the loaders that locate a name, read its stream and return the
 * object. The remaining functions map display names and indexes to file names and trace what was
 * loaded. After a release, the next request builds a new manager.
 */
#include "modelstore/PatternsManager.h"
#include "brioobj/CriticalSection.h"
#include "brioobj/Factory.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Registration.h"
#include "frame/ModuleCallbacks.h"
#include "frame/ModuleInstance.h"
#include "vexml/Registry.h"

namespace Image {

using BObj::CPtr;
using BObj::CUnicodeString;
using BObj::IObject;
namespace FileSystem = BObj::FileSystem;

namespace {

const CUnicodeString PatternsFolderName(u"Image.Patterns");

struct CBackbone {
    const char16_t* DisplayName;
    const char16_t* File;
};

const CBackbone Backbones[] = {
    {u"Fast ConvNet", u"fastconvnet.cnnmodel"},
    {u"ResNet 50 compressed", u"mobilenet.cnnmodel"},
    {u"ResNet 18", u"resnet18scans.cnnmodel"},
    {u"MobileNetV3 ImageNet", u"MobileNetV3ImageNet.cnnmodel"},
    {u"MobileNetV3 Docs", u"MobileNetV3Docs.cnnmodel"},
};

// The position is the index callers pass, so reordering changes what they load: index 7 gives
// clusters.sift.512.1.icp. The declared size rejects extra entries at compile time, but missing
// ones would become null pointers at the end.
const char16_t* const DescriptorsClustersPatternFiles[CImageAnalysisPatternsManager::DescriptorsClustersPatternsCount] = {
    u"clusters.brisk.512.1.icp",
    u"clusters.brisk.512.2.icp",
    u"clusters.brisk.256.1.icp",
    u"clusters.brisk.256.2.icp",
    u"clusters.brisk.128.1.icp",
    u"clusters.brisk.128.2.icp",
    u"clusters.brisk.128.atsurf.icp",
    u"clusters.sift.512.1.icp",
    u"clusters.sift.512.2.icp",
    u"clusters.sift.256.1.icp",
    u"clusters.sift.256.2.icp",
    u"clusters.sift.256.atbrisk.icp",
    u"clusters.akaze.256.1.icp",
    u"clusters.akaze.256.2.icp",
    u"clusters.akaze-msurf.256.1.icp",
    u"clusters.akaze-msurf.256.2.icp",
    u"clusters.gistis.2000.1.icp",
};

const char16_t* const ExifEncoderFiles[CImageAnalysisPatternsManager::ExifEncodersCount] = {
    u"Image.PhotoScanExifEncoderFileSource.encoder",
    u"Image.PhotoScanExifEncoderSceneType.encoder",
    u"Image.PhotoScanExifEncoderMakeModel.encoder",
};

// The process-wide manager and the lock of its creation and release. The
// reference is built before the lock, so at unload the lock goes first and
// the reference is dropped after it, when no thread is in the module.
struct CProcessManager {
    CPtr<CImageAnalysisPatternsManager> manager;
};

} // namespace

BOBJ_REGISTER_CLASS_WITH(CImageAnalysisPatternsManager, u"Image.AnalysisPatternsManager", &CreateAnalysisPatternsManager);
BOBJ_REGISTER_CLASS(CImageAnalysisPatternsReleaser, u"Image.ImageAnalysisPatternsReleaser");

namespace {

CProcessManager processManager;
BObj::CCriticalSection creationLock;

// Lets the module's release callback drop the manager while this unit lives.
struct CReleaseInstaller {
    CReleaseInstaller() noexcept { SetPatternsManagerRelease(&ReleaseAnalysisPatternsManager); }
    ~CReleaseInstaller() { SetPatternsManagerRelease(nullptr); }
};
// Defined after the manager and its lock, so at unload it is destroyed before them and the
// callback is gone by then.
const CReleaseInstaller releaseInstaller;

} // namespace

CPtr<IObject> CreateAnalysisPatternsManager()
{
    BObj::CCriticalSectionLock lock(creationLock);
    if(processManager.manager.IsNull()) {
        // The cache remembers the memory manager current at its construction. The switch keeps the
        // first caller's own manager from becoming that one in an object shared by the whole
        // process.
        BObj::CMemoryManagerSwitcher switcher(nullptr);
        processManager.manager = new CImageAnalysisPatternsManager;
    }
    return CPtr<IObject>(static_cast<IObject*>(processManager.manager.Ptr()));
}

CPtr<CImageAnalysisPatternsManager> GetAnalysisPatternsManager()
{
    const CPtr<IObject> object = BObj::DoCreateObject(u"Image.AnalysisPatternsManager", &GetModuleInstanceChecked);
    auto* manager = dynamic_cast<CImageAnalysisPatternsManager*>(object.Ptr());
    // The cast gives null both for a missing object and for one of another class, so either ends
    // here.
    if(manager == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return CPtr<CImageAnalysisPatternsManager>(manager);
}

void ReleaseAnalysisPatternsManager()
{
    // Declared outside the locked block: if this is the last reference, the manager and its cached
    // objects are destroyed after creationLock is free. Callers still holding a reference keep
    // their manager usable.
    CPtr<CImageAnalysisPatternsManager> detached;
    {
        BObj::CCriticalSectionLock lock(creationLock);
        detached.Swap(processManager.manager);
    }
}

void CImageAnalysisPatternsReleaser::ReleasePatterns()
{
    ReleaseAnalysisPatternsManager();
}

void CImageAnalysisPatternsReleaser::ReleaseUnusedPatterns()
{
    // Asks for the manager in the usual way, so one is built if none exists; ReleasePatterns never
    // builds one.
    GetAnalysisPatternsManager()->ReleaseUnused();
}

void CImageAnalysisPatternsManager::InitializeLocator(Zentrope::CModelDataLocator& locator)
{
    locator.AddSharedFilesPackages(PatternsFolderName, CUnicodeString());
}

CImageAnalysisPatternsManager::TLoader CImageAnalysisPatternsManager::loaderOf(
    CPtr<IObject> (*reader)(BObj::CBaseFile&))
{
    return [reader](Zentrope::CModelDataCache& cache, const CUnicodeString& name) -> CPtr<IObject> {
        // The location owns the stream and dies when the loader returns, so a reader must take all
        // it needs from the file and keep no reference to it.
        const CPtr<Zentrope::CModelDataLocator::ILocation> location = cache.Locate(name);
        if(location.IsNull()) {
            // Null rather than an exception, because the cache remembers a null result as a
            // failure but stores nothing after an exception.
            return nullptr;
        }
        return reader(*location->GetFile());
    };
}

void CImageAnalysisPatternsManager::wrongClass(std::source_location where)
{
    BObj::GenerateInternalError(where.file_name(), static_cast<int>(where.line()));
}

CPtr<IObject> CImageAnalysisPatternsManager::ReadArchiveObject(BObj::CBaseFile& file)
{
    BObj::CArchive archive(file, BObj::CArchive::Loading, BObj::CArchive::DefaultBufferSize);
    return archive.ReadObject();
}

CPtr<IObject> CImageAnalysisPatternsManager::ReadClassicModel(BObj::CBaseFile& file)
{
    BObj::CArchive archive(file, BObj::CArchive::Loading, BObj::CArchive::DefaultBufferSize);
    BObj::CString className;
    archive >> className;
    // An empty class name stands for no model and is passed on as null; an unknown class name is a
    // bad archive.
    if(className.IsEmpty()) {
        return nullptr;
    }
    CPtr<IObject> model = VexML::CreateModel(className.Ptr());
    if(model.IsNull()) {
        archive.GenerateBadArchive();
    }
    // Continues in the same archive right behind the class name, so the name must be read first.
    model->Serialize(archive);
    return model;
}

CUnicodeString CImageAnalysisPatternsManager::BackboneFile(const CUnicodeString& displayName)
{
    for(const CBackbone& backbone : Backbones) {
        if(displayName == backbone.DisplayName) {
            return backbone.File;
        }
    }
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

CUnicodeString CImageAnalysisPatternsManager::DescriptorsClustersPatternFile(int index)
{
    // One unsigned comparison rejects both ends: -1 turns into the largest unsigned value and
    // fails like an index that is too high.
    if(static_cast<unsigned>(index) >= static_cast<unsigned>(DescriptorsClustersPatternsCount)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return DescriptorsClustersPatternFiles[index];
}

CUnicodeString CImageAnalysisPatternsManager::ExifEncoderFile(int index)
{
    if(static_cast<unsigned>(index) >= static_cast<unsigned>(ExifEncodersCount)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return ExifEncoderFiles[index];
}

CUnicodeString CImageAnalysisPatternsManager::IDReaderDocumentFile(const CUnicodeString& name)
{
    return FileSystem::Merge(u"IDReader", name, u"pat");
}

CUnicodeString CImageAnalysisPatternsManager::GetHaarCascadesFolder() const
{
    // Builds a path directly from the module's shared folder, without the locator, so redirects,
    // fallbacks and added packages have no effect on it.
    return FileSystem::CombinePath(GetModuleSharedFilesFolder(PatternsFolderName, CUnicodeString()),
        u"openCV\\data\\haarcascades");
}

CUnicodeString CImageAnalysisPatternsManager::GetFrontalFaceCascadePath() const
{
    return FileSystem::CombinePath(GetHaarCascadesFolder(), u"haarcascade_frontalface_alt2.xml");
}

void CImageAnalysisPatternsManager::TraceClustersPattern(const CUnicodeString& name, const CUnicodeString& version,
    const CUnicodeString& description)
{
    BObj::Trace(u"Loaded descriptor clusters pattern from '%s'\nPattern version: %s\nPattern description: %s\n",
        FileSystem::GetNameExt(name).Ptr(), version.Ptr(), description.Ptr());
}

void CImageAnalysisPatternsManager::TraceClassifierWrapper(const CUnicodeString& name, int featuresCount,
    int classesCount, const CUnicodeString& description)
{
    const CUnicodeString text = BObj::Sprintf(u"Loaded classifier from '%s'\n", FileSystem::GetNameExt(name).Ptr())
        + u"-------------------\n"
        + BObj::Sprintf(u"  classifier: %i features, %i classes\n", featuresCount, classesCount)
        + u"  classifier description: \n" + description + u"-------------------\n";
    // Passed as an argument and not as the format, so a percent sign in the description is printed
    // as it stands.
    BObj::Trace(u"%s", text.Ptr());
}

void CImageAnalysisPatternsManager::TraceBinaryClassifierPattern(const CUnicodeString& name, int patternId,
    const CUnicodeString& trainingBaseName)
{
    BObj::Trace(u"Loaded image binary classifier pattern from '%s'; patternId = %i, trainingBaseName = %s\n",
        FileSystem::GetNameExt(name).Ptr(), patternId, trainingBaseName.Ptr());
}

} // namespace Image

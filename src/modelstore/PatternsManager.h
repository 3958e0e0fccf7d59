// The patterns manager: the process-wide model data cache whose packages are
// the shared-files folders "Image.Patterns", with one typed getter per kind
// of model. Every analysis reaches it through GetAnalysisPatternsManager.
//
// Getters of models loaded once per process (shared) return const objects,
// which all threads use read-only; getters of models loaded once per thread
// return objects that belong to the calling thread. The result classes come
// with their own subsystems: each getter is a template over the class its
// caller names, GetCnnStorage<Cnn::IStorage>(name). Besides being registered
// objects, the traced getters' classes offer:
//   descriptor-cluster patterns  GetVersion(), GetDescription() (texts)
//   classifier wrappers          GetFeaturesCount(), GetClassesCount(), GetDescription()
//   binary-classifier patterns   GetPatternId(), GetTrainingBaseName(), GetClassifier()
#pragma once
#include "modelstore/ModelDataCache.h"
#include "brioobj/Archive.h"
#include "brioobj/Trace.h"

namespace Image {

// Releases the patterns: the host's way to empty the manager.
class IPatternsReleaser : public virtual BObj::IObject {
public:
    // Drops the process-wide manager (ReleaseAnalysisPatternsManager).
    virtual void ReleasePatterns() = 0;
    // Drops the cached models that nobody holds any more.
    virtual void ReleaseUnusedPatterns() = 0;
};

class CImageAnalysisPatternsReleaser : public IPatternsReleaser {
public:
    void ReleasePatterns() override;
    void ReleaseUnusedPatterns() override;
};

class CImageAnalysisPatternsManager : public Zentrope::CModelDataCache, public virtual BObj::IObject {
public:
    // Cache modes of the getters.
    enum TMode {
        // One copy for all threads, on the cache's heap.
        MSharedOnHeap = MDC_Default,
        // One copy per thread, on the cache's heap.
        MPerThreadOnHeap = MDC_Default | MDC_PerThread,
        // One copy for all threads, in the manager's own memory.
        MShared = MDC_Default | MDC_ConstructionMemoryManager,
        // One copy per thread, in the manager's own memory.
        MPerThread = MDC_Default | MDC_PerThread | MDC_ConstructionMemoryManager,
    };
    static constexpr int DescriptorsClustersPatternsCount = 17;
    static constexpr int ExifEncodersCount = 3;

    // Network storage of a network file, per thread.
    template<class TStorage>
    BObj::CPtr<TStorage> GetCnnStorage(const BObj::CUnicodeString& name)
    {
        return GetTyped<TStorage>(name, MPerThreadOnHeap, &ReadArchiveObject);
    }
    // Network storage of a backbone by its display name ("Fast ConvNet", ...,
    // compared exactly); an unknown name is an internal error.
    template<class TStorage>
    BObj::CPtr<TStorage> GetCnnBackbone(const BObj::CUnicodeString& displayName)
    {
        return GetCnnStorage<TStorage>(BackboneFile(displayName));
    }

    // A classic model of the machine-learning library by file name, per thread.
    template<class TModel>
    BObj::CPtr<TModel> GetModel(const BObj::CUnicodeString& name)
    {
        return GetModelWithMode<TModel>(name, MPerThread);
    }
    template<class TModel>
    BObj::CPtr<TModel> GetModelWithMode(const BObj::CUnicodeString& name, int mode)
    {
        return GetTyped<TModel>(name, mode, &ReadClassicModel);
    }
    template<class TModel>
    BObj::CPtr<const TModel> GetQuintavalIDCropLinesClassifier()
    {
        return GetModelWithMode<TModel>(u"QuintavalIDCropLinesClassifier.imodel", MSharedOnHeap);
    }

    // Image-quality classifiers, shared.
    template<class TEstimator>
    BObj::CPtr<const TEstimator> GetQualityFeaturesEstimator(const BObj::CUnicodeString& name)
    {
        return GetTyped<TEstimator>(name, MSharedOnHeap, &ReadArchiveObject);
    }
    template<class TEstimator>
    BObj::CPtr<const TEstimator> GetDIQClassifier()
    {
        return GetQualityFeaturesEstimator<TEstimator>(u"DIQClassifier.imodel");
    }
    template<class TEstimator>
    BObj::CPtr<const TEstimator> GetDIQBlockClassifier()
    {
        return GetQualityFeaturesEstimator<TEstimator>(u"DIQBlockClassifier.imodel");
    }

    // Identity-document model "IDReader/<name>.pat", per thread.
    template<class TModel>
    BObj::CPtr<TModel> GetIDReaderDocumentModel(const BObj::CUnicodeString& name)
    {
        return GetTyped<TModel>(IDReaderDocumentFile(name), MPerThreadOnHeap, &ReadArchiveObject);
    }

    // Descriptor-cluster patterns, shared; each request traces the pattern's
    // version and description. An index outside [0, 17) is an internal error.
    template<class TPattern>
    BObj::CPtr<const TPattern> GetDescriptorsClustersPattern(int index)
    {
        return GetDescriptorsClustersPatternByName<TPattern>(DescriptorsClustersPatternFile(index));
    }
    template<class TPattern>
    BObj::CPtr<const TPattern> GetDescriptorsClustersPatternByName(const BObj::CUnicodeString& name)
    {
        BObj::CPtr<const TPattern> pattern = GetTyped<TPattern>(name, MShared, &ReadArchiveObject);
        TraceClustersPattern(name, pattern->GetVersion(), pattern->GetDescription());
        return pattern;
    }

    // Classifier wrappers, shared; each request traces the classifier's sizes and description.
    template<class TWrapper>
    BObj::CPtr<const TWrapper> GetClassifierWrapper(const BObj::CUnicodeString& name)
    {
        BObj::CPtr<const TWrapper> wrapper = GetTyped<TWrapper>(name, MShared, &ReadNewObject<TWrapper>);
        TraceClassifierWrapper(name, wrapper->GetFeaturesCount(), wrapper->GetClassesCount(), wrapper->GetDescription());
        return wrapper;
    }
    template<class TWrapper>
    BObj::CPtr<const TWrapper> GetTextOnScenesConnectedComponentsClassifier()
    {
        return GetClassifierWrapper<TWrapper>(u"TextOnScenesConnectedComponents.icp");
    }

    // The classifier of a binary-classifier pattern (what the pattern's
    // GetClassifier gives), shared; each request traces the pattern's id and
    // training base name.
    template<class TPattern>
    auto GetBinaryClassifierFromPattern(const BObj::CUnicodeString& name)
    {
        BObj::CPtr<const TPattern> pattern = GetTyped<TPattern>(name, MShared, &ReadArchiveObject);
        TraceBinaryClassifierPattern(name, pattern->GetPatternId(), pattern->GetTrainingBaseName());
        return pattern->GetClassifier();
    }
    template<class TPattern>
    auto GetTextOnScenesRegionsClassifier()
    {
        return GetBinaryClassifierFromPattern<TPattern>(u"TextOnScenesRegions.icp");
    }

    // Category encoders, per thread. An index outside [0, 3) is an internal error.
    template<class TEncoder>
    BObj::CPtr<TEncoder> GetBinaryEncoder(const BObj::CUnicodeString& name)
    {
        return GetTyped<TEncoder>(name, MPerThread, &ReadNewObject<TEncoder>);
    }
    template<class TEncoder>
    BObj::CPtr<TEncoder> GetExifEncoder(int index)
    {
        return GetBinaryEncoder<TEncoder>(ExifEncoderFile(index));
    }

    // The face cascades (paths only, not checked).
    BObj::CUnicodeString GetHaarCascadesFolder() const;
    BObj::CUnicodeString GetFrontalFaceCascadePath() const;

    // The files the getters ask for.
    static BObj::CUnicodeString BackboneFile(const BObj::CUnicodeString& displayName);
    static BObj::CUnicodeString DescriptorsClustersPatternFile(int index);
    static BObj::CUnicodeString ExifEncoderFile(int index);
    static BObj::CUnicodeString IDReaderDocumentFile(const BObj::CUnicodeString& name);

protected:
    void InitializeLocator(Zentrope::CModelDataLocator& locator) override;

private:
    // A model file read by `reader`, in the given cache mode, cast to T.
    // A missing file raises the file exception FE_NotFound with the name; an
    // object of another class is an internal error.
    template<class T>
    BObj::CPtr<T> GetTyped(const BObj::CUnicodeString& name, int mode, BObj::CPtr<BObj::IObject> (*reader)(BObj::CBaseFile&));

    // Readers of an opened model file, each through an archive with a 4096-byte buffer.
    // One object stored polymorphically (registered class name, then its form).
    static BObj::CPtr<BObj::IObject> ReadArchiveObject(BObj::CBaseFile& file);
    // An 8-bit registered model name of the machine-learning library, then the
    // model's form; an empty name gives no model, an unknown one is bad data.
    static BObj::CPtr<BObj::IObject> ReadClassicModel(BObj::CBaseFile& file);
    // A new T that loads its own form.
    template<class T>
    static BObj::CPtr<BObj::IObject> ReadNewObject(BObj::CBaseFile& file)
    {
        BObj::CPtr<T> object = new T;
        BObj::CArchive archive(file, BObj::CArchive::Loading, BObj::CArchive::DefaultBufferSize);
        object->Serialize(archive);
        return object;
    }

    static TLoader loaderOf(BObj::CPtr<BObj::IObject> (*reader)(BObj::CBaseFile&));
    [[noreturn]] static void wrongClass(std::source_location where = std::source_location::current());
    static void TraceClustersPattern(const BObj::CUnicodeString& name, const BObj::CUnicodeString& version,
        const BObj::CUnicodeString& description);
    static void TraceClassifierWrapper(const BObj::CUnicodeString& name, int featuresCount, int classesCount,
        const BObj::CUnicodeString& description);
    static void TraceBinaryClassifierPattern(const BObj::CUnicodeString& name, int patternId,
        const BObj::CUnicodeString& trainingBaseName);
};

template<class T>
BObj::CPtr<T> CImageAnalysisPatternsManager::GetTyped(const BObj::CUnicodeString& name, int mode,
    BObj::CPtr<BObj::IObject> (*reader)(BObj::CBaseFile&))
{
    const BObj::CPtr<const BObj::IObject> object = GetOrLoad(name, mode, loaderOf(reader), 0.0);
    const T* typed = dynamic_cast<const T*>(object.Ptr());
    if(typed == nullptr) {
        wrongClass();
    }
    return BObj::CPtr<T>(const_cast<T*>(typed));
}

// The process-wide manager, created on first use; the same object until it is released.
BObj::CPtr<CImageAnalysisPatternsManager> GetAnalysisPatternsManager();
// Drops the process-wide reference: holders keep their manager (and the
// models they hold stay valid); the next request creates a new, empty manager.
void ReleaseAnalysisPatternsManager();
// The create function registered under "Image.AnalysisPatternsManager":
// the process-wide manager, created when there is none.
BObj::CPtr<BObj::IObject> CreateAnalysisPatternsManager();

} // namespace Image

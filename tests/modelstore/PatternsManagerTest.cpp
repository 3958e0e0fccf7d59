/*
 * Runs the patterns manager against small model files that the tests write into a temporary
 * shared-files root. A loaded object carries one number, so its value tells which file answered,
 * and comparing two pointers tells whether the cache or a new load did. The manager is one object
 * for the whole process, so the fixture points the shared-files variable at its folder and drops
 * the manager before and after each test; otherwise cached models would pass from one test to the
 * next. The load counter, the link barrier and the trace sink are global as well, so these tests
 * must not run at the same time within one process.
 */
#include "modelstore/PatternsManager.h"
#include "PackageFiles.h"
#include "support/TempFolder.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/Registration.h"
#include "brioobj/SharedFiles.h"
#include "brioobj/Trace.h"
#include "frame/ModuleCallbacks.h"
#include "vexml/Registration.h"
#include "support/ErrorChecks.h"
#include "Watchdog.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <latch>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace Image;
using BObj::CPtr;
using BObj::CUnicodeString;
using BObj::IObject;

namespace {

// Small stand-ins for the model classes of later subsystems: each stores
// one number, which tells the tests which file an object came from.
std::atomic<int> objectsLoaded{0};

class CTestObject : public IObject {
public:
    int value = 0;
    // One routine serves both directions, so storing and loading cannot disagree about the order
    // of the fields.
    void Serialize(BObj::CArchive& archive) override
    {
        archive.Serialize(value);
        // Writing the test files passes through here too and must not count. The counter is atomic
        // because several threads load at once.
        if(archive.IsLoading()) {
            objectsLoaded++;
        }
    }
};
// These classes add nothing but a type of their own, which is enough for a test to ask for a file
// through the wrong class and see the getter refuse it.
class CTestStorage : public CTestObject {};
class CTestEstimator : public CTestObject {};
class CTestDocumentModel : public CTestObject {};
class CTestClassicModel : public CTestObject {};
// Has no registration below, so its files are written with writeForm and no class name: the
// getter's template argument alone says what to create.
class CTestEncoder : public CTestObject {};
class CTestClustersPattern : public CTestObject {
public:
    // The trace test matches this text: a value of 3 gives "v3".
    CUnicodeString GetVersion() const { return u"v" + BObj::Sprintf(u"%d", value); }
    CUnicodeString GetDescription() const { return u"test clusters"; }
};
class CTestWrapper : public CTestObject {
public:
    // The stored number doubles as the features count, so a wrapper written with 12 is traced as
    // "12 features, 2 classes".
    int GetFeaturesCount() const { return value; }
    int GetClassesCount() const { return 2; }
    CUnicodeString GetDescription() const { return u"wrapper text\n"; }
};
class CTestBinaryPattern : public CTestObject {
public:
    // Not part of the stored form, which is the number alone: each pattern, loaded ones too, makes
    // its own classifier on construction. It is a plain CTestObject, so a cast to
    // CTestBinaryPattern tells it from the pattern that holds it.
    CPtr<const IObject> classifier = new CTestObject;
    int GetPatternId() const { return value; }
    CUnicodeString GetTrainingBaseName() const { return u"base"; }
    CPtr<const IObject> GetClassifier() const { return classifier; }
};

// When set, every thread waits here once, in its first load of a linked
// model, before it asks for the link: so each thread holds the lock of its
// first model before any of them asks for another.
std::latch* linkBarrier = nullptr;

// A shared model whose loading asks the patterns manager for the shared
// model it links to, as models made of other models do.
class CTestLinkedModel : public CTestObject {
public:
    // File name of the model to load together with this one; empty ends the chain.
    CUnicodeString link;
    // Filled during loading only and never stored. It stays null when the link is empty.
    CPtr<const CTestLinkedModel> linked;
    void Serialize(BObj::CArchive& archive) override
    {
        // The number comes first in the file, then the link. The base call also counts the object
        // as loaded, even if the request for the link fails afterwards.
        CTestObject::Serialize(archive);
        archive.Serialize(link);
        if(archive.IsLoading() && !link.IsEmpty()) {
            // A thread may load a second linked model after the barrier, when another thread's
            // load of it has failed. It must not arrive again then, since the latch counts one
            // arrival per thread. With no barrier set the test stops at the null check, so the
            // flag is not used up.
            static thread_local bool waited = false;
            if(linkBarrier != nullptr && !std::exchange(waited, true)) {
                linkBarrier->arrive_and_wait();
            }
            // This request runs inside the load of the present model, so the manager is entered
            // again on the same thread. An exception from it leaves Serialize and ends the outer
            // load too.
            linked = GetAnalysisPatternsManager()->GetQualityFeaturesEstimator<CTestLinkedModel>(link);
        }
    }
};

BOBJ_REGISTER_CLASS(CTestStorage, u"Test.ModelStore.Storage");
BOBJ_REGISTER_CLASS(CTestLinkedModel, u"Test.ModelStore.LinkedModel");
BOBJ_REGISTER_CLASS(CTestEstimator, u"Test.ModelStore.Estimator");
BOBJ_REGISTER_CLASS(CTestDocumentModel, u"Test.ModelStore.DocumentModel");
BOBJ_REGISTER_CLASS(CTestClustersPattern, u"Test.ModelStore.ClustersPattern");
BOBJ_REGISTER_CLASS(CTestBinaryPattern, u"Test.ModelStore.BinaryPattern");
// Files in the classic form begin with this name, which writeForm puts there as plain text; it has
// to match the string the tests pass.
VEXML_REGISTER_MODEL(CTestClassicModel, "Test.ModelStore.ClassicModel",
    [] { return CPtr<IObject>(new CTestClassicModel); });

template<class T>
CPtr<T> Make(int value)
{
    CPtr<T> object = new T;
    object->value = value;
    return object;
}

// Each test gets an empty Image.Patterns folder of its own. Files should be written before the
// getter that needs them is called, since failed loads are remembered as well as successful ones.
class PatternsManager : public testing::Test {
protected:
    TestSupport::CTempFolder tree{"modelstore"};
    std::string oldRoots;
    // Tells a variable that was not set from one set to an empty text, so that TearDown can put
    // back either state.
    bool hadRoots = false;

    void SetUp() override
    {
        if(const char* old = std::getenv(BObj::SharedFilesPathVariable)) {
            hadRoots = true;
            // Copied, because the pointer getenv returned may no longer hold once setenv changes
            // the variable.
            oldRoots = old;
        }
        setenv(BObj::SharedFilesPathVariable, tree.Path().c_str(), 1);
        tree.MakeFolder("Image.Patterns");
        // Drops a manager left over from earlier, so the first request of the test makes one with
        // the new root already in place.
        ReleaseAnalysisPatternsManager();
    }
    void TearDown() override
    {
        // Nothing cached from this test's folder may reach the next test, which has other files
        // under the same names.
        ReleaseAnalysisPatternsManager();
        if(hadRoots) {
            setenv(BObj::SharedFilesPathVariable, oldRoots.c_str(), 1);
        } else {
            unsetenv(BObj::SharedFilesPathVariable);
        }
    }

    // The name is relative to Image.Patterns and may hold folders or climb out of it:
    // "../zipRoot/extra/extra.cnnmodel" ends up in zipRoot/extra, beside Image.Patterns.
    BObj::CFile create(const std::string& name)
    {
        tree.Write("Image.Patterns/" + name, "");
        return BObj::CFile(tree.UPath("Image.Patterns/" + name), BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
    }
    // A file of one polymorphically stored object.
    void writeObject(const std::string& name, IObject* object)
    {
        BObj::CFile file = create(name);
        // Declared after the file and therefore destroyed before it, so the archive finishes while
        // its file is still open.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(object);
    }
    // A file of an object's own form, with the class name first when given.
    void writeForm(const std::string& name, CTestObject& object, const char* className = nullptr)
    {
        BObj::CFile file = create(name);
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        // A null name and an empty one differ: null writes nothing before the object, "" writes an
        // empty class name, which one test needs as a broken file.
        if(className != nullptr) {
            archive << BObj::CString(className);
        }
        object.Serialize(archive);
    }
};

// The stored form of one object, as a model file holds it.
std::string ObjectBytes(IObject* object)
{
    BObj::CMemoryFile memory;
    {
        // The inner scope ends the archive before the buffer is read, so that nothing it still
        // holds back is missing from the bytes.
        BObj::CArchive archive(memory, BObj::CArchive::Storing);
        archive.WriteObject(object);
    }
    // Built from pointer and length, as the bytes are binary and may hold zeros.
    return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<std::size_t>(memory.GetLength()));
}

template<class TAction>
void ExpectInternalError(TAction action)
{
    // An exception of an unrelated type fails the check just as no exception does.
    EXPECT_THROW(action(), BObj::CInternalError);
}

// Collects the trace lines for its lifetime.
class CTraceCapture {
public:
    // The sink is installed while "previous" is being initialized. The sink keeps the address of
    // this object, so a capture must stay where it was made.
    CTraceCapture() : previous(BObj::SetTraceSink([this](const CUnicodeString& text) { lines.push_back(text); })) {}
    ~CTraceCapture() { BObj::SetTraceSink(previous); }
    // Must be declared before "previous": members are initialized in order of declaration, and the
    // list has to exist before the sink can add to it.
    std::vector<CUnicodeString> lines;
private:
    // The sink found at construction, put back by the destructor, so captures may be nested.
    BObj::TTraceSink previous;
};

} // namespace

TEST_F(PatternsManager, ManagerIsOneObjectUntilReleased)
{
    const CPtr<CImageAnalysisPatternsManager> manager = GetAnalysisPatternsManager();
    EXPECT_EQ(GetAnalysisPatternsManager(), manager);
    // Creating by class name must hand out the existing manager and not make a second one.
    EXPECT_EQ(BObj::DoCreateObject(u"Image.AnalysisPatternsManager").Ptr(), static_cast<IObject*>(manager.Ptr()));

    const CPtr<IPatternsReleaser> releaser = BObj::CreateObject<IPatternsReleaser>(u"Image.ImageAnalysisPatternsReleaser");
    ASSERT_FALSE(releaser.IsNull());
    releaser->ReleasePatterns();
    const CPtr<CImageAnalysisPatternsManager> second = GetAnalysisPatternsManager();
    // The old manager is still held here, so a new one cannot lie at the same address and the
    // comparison cannot fail by chance.
    EXPECT_NE(second, manager);

    // The module's release callback drops the manager as well.
    Image::ReleasePatternsManager();
    EXPECT_NE(GetAnalysisPatternsManager(), second);

    // Releasing unused patterns when there is no manager makes an empty one.
    ReleaseAnalysisPatternsManager();
    releaser->ReleaseUnusedPatterns();
    EXPECT_FALSE(GetAnalysisPatternsManager().IsNull());
}

TEST_F(PatternsManager, BackbonesByExactDisplayName)
{
    // The display names do not follow from the file names, as "ResNet 50 compressed" in
    // mobilenet.cnnmodel shows. A different number in each row makes a mixed-up pair visible.
    const struct {
        const char16_t* displayName;
        const char* file;
        int value;
    } backbones[] = {
        {u"Fast ConvNet", "fastconvnet.cnnmodel", 1},
        {u"ResNet 50 compressed", "mobilenet.cnnmodel", 2},
        {u"ResNet 18", "resnet18scans.cnnmodel", 3},
        {u"MobileNetV3 ImageNet", "MobileNetV3ImageNet.cnnmodel", 4},
        {u"MobileNetV3 Docs", "MobileNetV3Docs.cnnmodel", 5},
    };
    for(const auto& backbone : backbones) {
        writeObject(backbone.file, Make<CTestStorage>(backbone.value).Ptr());
    }
    const CPtr<CImageAnalysisPatternsManager> manager = GetAnalysisPatternsManager();
    for(const auto& backbone : backbones) {
        EXPECT_EQ(manager->GetCnnBackbone<CTestStorage>(backbone.displayName)->value, backbone.value);
    }
    // Wrong letter case, a trailing space, a mere beginning of a name and an empty name: none may
    // be matched loosely.
    for(const char16_t* wrong : {u"resnet 18", u"ResNet 18 ", u"ResNet", u""}) {
        ExpectInternalError([&] { manager->GetCnnBackbone<CTestStorage>(wrong); });
    }
}

TEST_F(PatternsManager, SharedPatternsAreOneObjectPerThreadModelsOnePerThread)
{
    writeObject("clusters.brisk.512.1.icp", Make<CTestClustersPattern>(10).Ptr());
    writeObject("clusters.gistis.2000.1.icp", Make<CTestClustersPattern>(16).Ptr());
    writeObject("net.cnnmodel", Make<CTestStorage>(1).Ptr());
    const CPtr<CImageAnalysisPatternsManager> manager = GetAnalysisPatternsManager();

    // Each thread writes only its own element and the test reads them after the joins, so no lock
    // is needed. The arrays also keep both networks alive, which makes comparing their addresses
    // meaningful.
    CPtr<const CTestClustersPattern> patterns[2];
    CPtr<CTestStorage> networks[2];
    std::vector<std::thread> threads;
    for(int i = 0; i < 2; i++) {
        threads.emplace_back([&, i] {
            patterns[i] = manager->GetDescriptorsClustersPattern<CTestClustersPattern>(0);
            networks[i] = manager->GetCnnStorage<CTestStorage>(u"net.cnnmodel");
            // A repeated request on the same thread must come from that thread's cache.
            EXPECT_EQ(manager->GetCnnStorage<CTestStorage>(u"net.cnnmodel"), networks[i]);
        });
    }
    for(std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(patterns[0], patterns[1]);
    // Index 0 stands for clusters.brisk.512.1.icp, written with 10; index 16, below, for the
    // gistis file written with 16.
    EXPECT_EQ(patterns[0]->value, 10);
    EXPECT_NE(networks[0], networks[1]);
    EXPECT_EQ(networks[1]->value, 1);
    EXPECT_EQ(manager->GetDescriptorsClustersPattern<CTestClustersPattern>(16)->value, 16);
}

// Eight threads start at once on a new manager, so they race for its
// locator and for the first loads: each shared model is read once and every
// thread gets that object; each thread reads its own network.
TEST_F(PatternsManager, EightThreadsAtOnceShareOneLoadOfEachSharedModel)
{
    writeObject("clusters.akaze.256.1.icp", Make<CTestClustersPattern>(12).Ptr());
    writeObject("DIQClassifier.imodel", Make<CTestEstimator>(2).Ptr());
    writeObject("net.cnnmodel", Make<CTestStorage>(1).Ptr());
    const CPtr<CImageAnalysisPatternsManager> manager = GetAnalysisPatternsManager();
    // The counter runs on through all tests of the process, so only the difference from here on
    // counts.
    const int loadedBefore = objectsLoaded.load();

    constexpr int threadsCount = 8;
    std::vector<CPtr<const CTestClustersPattern>> patterns(threadsCount);
    std::vector<CPtr<const CTestEstimator>> estimators(threadsCount);
    std::vector<CPtr<CTestStorage>> networks(threadsCount);
    std::mutex lock;
    std::condition_variable started;
    bool go = false;
    std::vector<std::thread> threads;
    for(int i = 0; i < threadsCount; i++) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> wait(lock);
                // The condition is checked before sleeping, so a thread that gets here after the
                // notification goes straight on.
                started.wait(wait, [&] { return go; });
            }
            patterns[i] = GetAnalysisPatternsManager()->GetDescriptorsClustersPattern<CTestClustersPattern>(12);
            estimators[i] = GetAnalysisPatternsManager()->GetDIQClassifier<CTestEstimator>();
            networks[i] = GetAnalysisPatternsManager()->GetCnnStorage<CTestStorage>(u"net.cnnmodel");
        });
    }
    {
        // The flag changes under the lock; otherwise a thread could find it false, miss the
        // notification and then sleep for good.
        std::lock_guard<std::mutex> guard(lock);
        go = true;
    }
    started.notify_all();
    for(std::thread& thread : threads) {
        thread.join();
    }
    // One load of the clusters pattern, one of the estimator and one network for each thread: 2 +
    // 8 = 10. A shared model read twice would give 11 or more.
    EXPECT_EQ(objectsLoaded.load() - loadedBefore, 2 + threadsCount);
    for(int i = 0; i < threadsCount; i++) {
        EXPECT_EQ(patterns[i], patterns[0]);
        EXPECT_EQ(estimators[i], estimators[0]);
        ASSERT_FALSE(networks[i].IsNull());
        EXPECT_EQ(networks[i]->value, 1);
        // Compares each pair once. All networks are still held, so equal addresses could only mean
        // a shared object.
        for(int j = 0; j < i; j++) {
            EXPECT_NE(networks[i], networks[j]);
        }
    }
    EXPECT_EQ(patterns[0]->value, 12);
}

TEST_F(PatternsManager, IndexesOutsideTheTablesAreInternalErrors)
{
    const CPtr<CImageAnalysisPatternsManager> manager = GetAnalysisPatternsManager();
    // 17 is the first index past the end, as 16 is served in an earlier test; -1 checks the lower
    // bound.
    for(int index : {17, -1, 1000}) {
        ExpectInternalError([&] { manager->GetDescriptorsClustersPattern<CTestClustersPattern>(index); });
    }
    // The encoders end at 2, whose file name is checked below.
    for(int index : {3, -1}) {
        ExpectInternalError([&] { manager->GetExifEncoder<CTestEncoder>(index); });
    }
    // The file names come from static functions, so the tables can be checked without writing any
    // model.
    EXPECT_EQ(CImageAnalysisPatternsManager::DescriptorsClustersPatternFile(11), CUnicodeString(u"clusters.sift.256.atbrisk.icp"));
    EXPECT_EQ(CImageAnalysisPatternsManager::ExifEncoderFile(2), CUnicodeString(u"Image.PhotoScanExifEncoderMakeModel.encoder"));
}

TEST_F(PatternsManager, ReleasedManagerLeavesHeldModelsValidAndTheNextLoadsAnew)
{
    writeObject("net.cnnmodel", Make<CTestStorage>(1).Ptr());
    writeObject("DIQClassifier.imodel", Make<CTestEstimator>(2).Ptr());
    writeObject("clusters.brisk.512.2.icp", Make<CTestClustersPattern>(3).Ptr());
    CTestEncoder encoder;
    encoder.value = 4;
    writeForm("Image.PhotoScanExifEncoderFileSource.encoder", encoder);

    CPtr<CImageAnalysisPatternsManager> manager = GetAnalysisPatternsManager();
    const CPtr<CTestStorage> network = manager->GetCnnStorage<CTestStorage>(u"net.cnnmodel");          // mode 3
    const CPtr<const CTestEstimator> estimator = manager->GetDIQClassifier<CTestEstimator>();         // mode 1
    const CPtr<const CTestClustersPattern> pattern = manager->GetDescriptorsClustersPattern<CTestClustersPattern>(1); // 17
    const CPtr<CTestEncoder> exif = manager->GetExifEncoder<CTestEncoder>(0);                         // mode 19
    // Gives up the test's own reference before the release, so the models below live on through
    // the pointers held here and not through the manager.
    manager = nullptr;
    ReleaseAnalysisPatternsManager();

    // 1 + 2 + 3 + 4 = 10: each object can still be read after the release.
    EXPECT_EQ(network->value + estimator->value + pattern->value + exif->value, 10);
    manager = GetAnalysisPatternsManager();
    // The old objects are still alive, so a new load cannot reuse their addresses, and inequality
    // proves that the file was read again.
    EXPECT_NE(manager->GetCnnStorage<CTestStorage>(u"net.cnnmodel"), network);
    EXPECT_NE(manager->GetDIQClassifier<CTestEstimator>(), estimator);
    EXPECT_NE(manager->GetDescriptorsClustersPattern<CTestClustersPattern>(1), pattern);
    EXPECT_NE(manager->GetExifEncoder<CTestEncoder>(0), exif);
}

TEST_F(PatternsManager, MissingModelFailsUntilReleaseUnused)
{
    const CPtr<CImageAnalysisPatternsManager> manager = GetAnalysisPatternsManager();
    // The first pass fails because there is no file. The second must fail the same way although
    // the file has been written by then, which shows that the answer comes from the remembered
    // failure.
    for(int attempt = 0; attempt < 2; attempt++) {
        try {
            manager->GetDIQBlockClassifier<CTestEstimator>();
            ADD_FAILURE() << "no exception";
        } catch(const BObj::CFileException& e) {
            EXPECT_EQ(e.Type(), BObj::FE_NotFound);
            EXPECT_EQ(e.FileName(), CUnicodeString(u"DIQBlockClassifier.imodel"));
        }
        // The file appears after the first failure; the failure is remembered.
        writeObject("DIQBlockClassifier.imodel", Make<CTestEstimator>(5).Ptr());
    }
    // Forgets the failure but keeps the manager: the pointer taken at the start finds the model
    // now.
    BObj::CreateObject<IPatternsReleaser>(u"Image.ImageAnalysisPatternsReleaser")->ReleaseUnusedPatterns();
    EXPECT_EQ(manager->GetDIQBlockClassifier<CTestEstimator>()->value, 5);
}

TEST_F(PatternsManager, ReadersAndResultClasses)
{
    CTestClassicModel classic;
    classic.value = 6;
    writeForm("classic.imodel", classic, "Test.ModelStore.ClassicModel");
    writeForm("QuintavalIDCropLinesClassifier.imodel", classic, "Test.ModelStore.ClassicModel");
    writeForm("empty-name.imodel", classic, "");
    writeForm("unknown-name.imodel", classic, "Test.ModelStore.NoSuchModel");
    writeObject("IDReader/passport.pat", Make<CTestDocumentModel>(7).Ptr());
    writeObject("storage.cnnmodel", Make<CTestStorage>(8).Ptr());
    writeObject("TextOnScenesRegions.icp", Make<CTestBinaryPattern>(9).Ptr());
    CTestWrapper wrapper;
    wrapper.value = 12;
    writeForm("TextOnScenesConnectedComponents.icp", wrapper);

    const CPtr<CImageAnalysisPatternsManager> manager = GetAnalysisPatternsManager();
    EXPECT_EQ(manager->GetModel<CTestClassicModel>(u"classic.imodel")->value, 6);
    EXPECT_EQ(manager->GetQuintavalIDCropLinesClassifier<CTestClassicModel>()->value, 6);
    // An empty class name and an unknown one are told apart: the first is a file error, the
    // second, below, a check error with the bad archive code.
    EXPECT_THROW(manager->GetModel<CTestClassicModel>(u"empty-name.imodel"), BObj::CFileException);
    try {
        manager->GetModel<CTestClassicModel>(u"unknown-name.imodel");
        ADD_FAILURE() << "no exception";
    } catch(const BObj::CCheckError& e) {
        EXPECT_EQ(e.Error(), BObj::ERR_BAD_ARCHIVE);
    }
    // The getter takes the bare name and adds folder and extension: "passport" means
    // IDReader/passport.pat.
    EXPECT_EQ(manager->GetIDReaderDocumentModel<CTestDocumentModel>(u"passport")->value, 7);
    EXPECT_EQ(manager->GetTextOnScenesConnectedComponentsClassifier<CTestWrapper>()->GetFeaturesCount(), 12);
    const CPtr<const IObject> classifier = manager->GetTextOnScenesRegionsClassifier<CTestBinaryPattern>();
    EXPECT_EQ(dynamic_cast<const CTestBinaryPattern*>(classifier.Ptr()), nullptr); // the pattern's classifier, not the pattern
    ASSERT_FALSE(classifier.IsNull());

    // An object of another class than the getter's is an internal error.
    ExpectInternalError([&] { manager->GetQualityFeaturesEstimator<CTestEstimator>(u"storage.cnnmodel"); });
    // This model was already loaded with its right class above, so the class has to be checked for
    // a cached object too, not just on a first load.
    ExpectInternalError([&] { manager->GetIDReaderDocumentModel<CTestStorage>(u"passport"); });
}

TEST_F(PatternsManager, TracedGettersTraceOnEveryRequest)
{
    writeObject("clusters.sift.512.1.icp", Make<CTestClustersPattern>(3).Ptr());
    CTestWrapper wrapper;
    wrapper.value = 12;
    writeForm("wrapper.icp", wrapper);
    writeObject("sub/regions.icp", Make<CTestBinaryPattern>(9).Ptr());
    const CPtr<CImageAnalysisPatternsManager> manager = GetAnalysisPatternsManager();

    // Installed after the manager was fetched, so that the count of lines below covers the
    // getters.
    CTraceCapture trace;
    manager->GetDescriptorsClustersPattern<CTestClustersPattern>(7);
    // Answered from the cache, yet it must trace the same text again: four requests, four entries.
    manager->GetDescriptorsClustersPattern<CTestClustersPattern>(7);
    manager->GetClassifierWrapper<CTestWrapper>(u"wrapper.icp");
    manager->GetBinaryClassifierFromPattern<CTestBinaryPattern>(u"sub/regions.icp");
    ASSERT_EQ(trace.lines.size(), 4u);
    const CUnicodeString clusters(u"Loaded descriptor clusters pattern from 'clusters.sift.512.1.icp'\n"
                                  u"Pattern version: v3\nPattern description: test clusters\n");
    // Position 0 means that the entry begins with this text; whatever follows it is left open.
    EXPECT_EQ(trace.lines[0].Find(clusters), 0);
    EXPECT_EQ(trace.lines[1].Find(clusters), 0);
    EXPECT_EQ(trace.lines[2].Find(CUnicodeString(u"Loaded classifier from 'wrapper.icp'\n-------------------\n"
                                                 u"  classifier: 12 features, 2 classes\n"
                                                 u"  classifier description: \nwrapper text\n-------------------\n")), 0);
    // The trace names the file without its folder: "sub/regions.icp" appears as 'regions.icp'.
    EXPECT_EQ(trace.lines[3].Find(CUnicodeString(
        u"Loaded image binary classifier pattern from 'regions.icp'; patternId = 9, trainingBaseName = base\n")), 0);
}

TEST_F(PatternsManager, CascadePathsLieInTheSharedFilesFolder)
{
    const CPtr<CImageAnalysisPatternsManager> manager = GetAnalysisPatternsManager();
    // No cascade file is written, so the paths are made without looking for the files.
    EXPECT_EQ(manager->GetHaarCascadesFolder(), tree.UPath("Image.Patterns/openCV/data/haarcascades"));
    EXPECT_EQ(manager->GetFrontalFaceCascadePath(),
        tree.UPath("Image.Patterns/openCV/data/haarcascades/haarcascade_frontalface_alt2.xml"));
}

// A shared-files root may hold "Image.Patterns" as a zip archive or as an
// index file instead of a folder: each is added as a package of its kind, in
// the order of the roots, and the packages it lists are taken relative to its
// root.
TEST_F(PatternsManager, SharedFilesEntriesThatAreArchivesOrIndexesArePackages)
{
    tree.MakeFolder("zipRoot");
    // The archive itself bears the name Image.Patterns, and its Description entry acts as its
    // index. That index redirects one name and lists "extra", which lies beside the archive and
    // not inside it.
    WriteZip(tree.Path("zipRoot/Image.Patterns"), {
        {"Description", "Redirects: {old.cnnmodel: net.cnnmodel}\nPackages: extra\n"},
        {"net.cnnmodel", ObjectBytes(Make<CTestStorage>(21).Ptr())},
        {"DIQClassifier.imodel", ObjectBytes(Make<CTestEstimator>(22).Ptr())},
        {"IDReader/", ""},
        {"IDReader/card.pat", ObjectBytes(Make<CTestDocumentModel>(23).Ptr())},
    });
    writeObject("../zipRoot/extra/extra.cnnmodel", Make<CTestStorage>(24).Ptr());
    // Here Image.Patterns is a text file. Its net.cnnmodel (26) has the same name as the archive's
    // (21), so the value read shows which root is searched first.
    tree.Write("indexRoot/Image.Patterns",
        "StringBlobs:\n"
        "  blob.cnnmodel: " + StringBlob(ObjectBytes(Make<CTestStorage>(25).Ptr())) + "\n"
        "  net.cnnmodel: " + StringBlob(ObjectBytes(Make<CTestStorage>(26).Ptr())) + "\n"
        "Packages: models\n");
    writeObject("../indexRoot/models/DIQBlockClassifier.imodel", Make<CTestEstimator>(27).Ptr());
    // The same name with 27 lies in the package listed by the index, so getting 28 would mean that
    // the last root was searched too early.
    writeObject("DIQBlockClassifier.imodel", Make<CTestEstimator>(28).Ptr());
    writeObject("folder.cnnmodel", Make<CTestStorage>(29).Ptr());
    // The order of the roots is what is tested: archive, index file, then the plain folder. The
    // variable must be set before the manager is first requested below.
    setenv(BObj::SharedFilesPathVariable,
        (tree.Path("zipRoot") + ":" + tree.Path("indexRoot") + ":" + tree.Path()).c_str(), 1);

    const CPtr<CImageAnalysisPatternsManager> manager = GetAnalysisPatternsManager();
    const struct {
        const char16_t* name;
        int value;
    } storages[] = {
        {u"net.cnnmodel", 21},    // the archive's root comes before the index's
        {u"old.cnnmodel", 21},    // redirect of the archive's index
        {u"extra.cnnmodel", 24},  // a package the archive lists, beside the archive
        {u"blob.cnnmodel", 25},   // a string blob of the index file
        {u"folder.cnnmodel", 29}, // the folder of the last root
    };
    for(const auto& storage : storages) {
        SCOPED_TRACE(BObj::Utf16ToUtf8(storage.name));
        EXPECT_EQ(manager->GetCnnStorage<CTestStorage>(storage.name)->value, storage.value);
    }
    EXPECT_EQ(manager->GetDIQClassifier<CTestEstimator>()->value, 22);
    EXPECT_EQ(manager->GetDIQBlockClassifier<CTestEstimator>()->value, 27); // listed by the index, before the last root
    EXPECT_EQ(manager->GetIDReaderDocumentModel<CTestDocumentModel>(u"card")->value, 23);

    using P = Zentrope::CModelDataLocator::CPackage;
    const CPtr<Zentrope::CModelDataLocator> locator = manager->GetLocator();
    // The shared files that ship beside the module (the test program's
    // folder) come last and are not the scenario's.
    std::vector<std::pair<P::TKind, CUnicodeString>> order;
    for(int i = 0; i < locator->PackagesCount(); i++) {
        // Keeps packages whose path begins with the temporary folder.
        if(locator->GetPackage(i).Path().Left(tree.UPath().Length()) == tree.UPath()) {
            order.emplace_back(locator->GetPackage(i).Kind(), locator->GetPackage(i).Path());
        }
    }
    // A listed package stands directly before the one that lists it: "extra" before the archive,
    // "models" before the index file.
    EXPECT_EQ(order, (std::vector<std::pair<P::TKind, CUnicodeString>>{
        {P::PK_Directory, tree.UPath("zipRoot/extra")},
        {P::PK_Zip, tree.UPath("zipRoot/Image.Patterns")},
        {P::PK_Directory, tree.UPath("indexRoot/models")},
        {P::PK_Index, tree.UPath("indexRoot/Image.Patterns")},
        {P::PK_Directory, tree.UPath("Image.Patterns")},
    }));
}

// Rings of models whose loadings ask for each other (a model linking to
// itself, two and three models), each model asked for by a thread of its
// own: every request fails with the cycle error instead of waiting forever,
// round after round, and nothing of the failed loads stays in the cache.
TEST_F(PatternsManager, ModelsWhoseLoadingsAskForEachOtherFailInsteadOfWaitingForever)
{
    const std::vector<std::vector<CUnicodeString>> rings = {
        {u"self.imodel"},
        {u"a.imodel", u"b.imodel"},
        {u"x.imodel", u"y.imodel", u"z.imodel"},
    };
    const CPtr<CImageAnalysisPatternsManager> manager = GetAnalysisPatternsManager();
    for(const std::vector<CUnicodeString>& ring : rings) {
        const std::size_t size = ring.size();
        // Wraps around at the end: with three models, index 2 leads to (2 + 1) % 3 = 0, so z links
        // to x. With one model the link is the model itself.
        const auto next = [&](std::size_t i) { return ring[(i + 1) % size]; };
        for(std::size_t i = 0; i < size; i++) {
            CPtr<CTestLinkedModel> model = Make<CTestLinkedModel>(static_cast<int>(i));
            model->link = next(i);
            writeObject(BObj::Utf16ToUtf8(ring[i].Ptr()), model.Ptr());
        }
        // Each round starts new threads, for which the "waited" flag is false again, so they all
        // meet at the barrier.
        for(int round = 0; round < 5; round++) {
            SCOPED_TRACE(testing::Message() << size << " models, round " << round);
            // Filled with an error that no check accepts, so a slot left unwritten cannot pass for
            // a cycle error.
            std::vector<BObj::CCheckError> errors(size, BObj::CCheckError(BObj::CError("none"), {}, {}, {}));
            // If the loads did block each other, the joins would not return; the watchdog is there
            // for that case.
            RunWithWatchdog([&] {
                // A latch can be used once, so each round makes its own, counting one arrival for
                // each model's thread.
                std::latch barrier(static_cast<std::ptrdiff_t>(size));
                // A plain pointer suffices, as it is set before the threads start and cleared
                // after they have ended. It must be cleared before the latch goes out of scope.
                linkBarrier = &barrier;
                std::vector<std::thread> threads;
                for(std::size_t i = 0; i < size; i++) {
                    threads.emplace_back([&, i] {
                        errors[i] = TestSupport::CheckErrorOf([&] { manager->GetQualityFeaturesEstimator<CTestLinkedModel>(ring[i]); });
                    });
                }
                for(std::thread& thread : threads) {
                    thread.join();
                }
                linkBarrier = nullptr;
            });
            for(const BObj::CCheckError& e : errors) {
                EXPECT_EQ(e.Error(), Zentrope::ERR_ZR_MODELDATA_LOAD_CYCLE);
                // The model asked for is the link of the model whose loading asked.
                const auto asking = std::find(ring.begin(), ring.end(), e.Param(2));
                ASSERT_NE(asking, ring.end());
                EXPECT_EQ(e.Param(1), next(static_cast<std::size_t>(asking - ring.begin())));
            }
        }
        // Nothing was remembered: the models load from their files once the ring is broken.
        CPtr<CTestLinkedModel> last = Make<CTestLinkedModel>(100);
        // The last model gets an empty link and the number 100, so the chain now ends there.
        writeObject(BObj::Utf16ToUtf8(ring.back().Ptr()), last.Ptr());
        RunWithWatchdog([&] {
            // The first request loads the whole chain through the links; the later ones ask for
            // models that this already brought in.
            for(std::size_t i = 0; i < size; i++) {
                const CPtr<const CTestLinkedModel> model = manager->GetQualityFeaturesEstimator<CTestLinkedModel>(ring[i]);
                // For three models the values are 0, 1 and 100, and only the last has no linked
                // model. For a ring of one, the single model is also the last.
                EXPECT_EQ(model->value, i + 1 == size ? 100 : static_cast<int>(i));
                EXPECT_EQ(model->linked.IsNull(), i + 1 == size);
            }
        });
    }
}

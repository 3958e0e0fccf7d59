// The network: run order, layers by name, the stored form and its errors.
#include "TestSupport.h"
#include "vexml/ActivationLayers.h"
#include "vexml/ConvLayer.h"
#include "vexml/Dnn.h"
#include "vexml/FullyConnectedLayer.h"
#include "vexml/PoolingLayers.h"
#include "vexml/Registry.h"
#include "vexml/SourceLayer.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/Registration.h"

using namespace VexML;
using namespace VexMLTest;

namespace {

// A layer known only to the object factory: adds 1 to every value.
class CPlusOneLayer : public CBaseLayer {
public:
    // The layer always uses the default engine, even inside a network built on another one.
    // StoredNetworkComputesTheSame looks it up by the name given here.
    CPlusOneLayer() : CBaseLayer(GetDefaultCpuMathEngine(), "PlusOne", false) {}
    // The layer has no settings of its own, so a version number is its whole stored form.
    void Serialize(BObj::CArchive& archive) override { archive.SerializeVersion(0); }

protected:
    // The output has the shape of the input, which RunOnce relies on when it copies back as many
    // values as it read.
    void Reshape() override { outputDescs.Add(inputDescs[0]); }
    void RunOnce() override
    {
        const std::vector<float> values = ValuesOf(*inputBlobs[0]);
        std::vector<float> result;
        for(const float v : values) {
            result.push_back(v + 1);
        }
        outputBlobs[0]->CopyFrom(result.data());
    }
};

// Registers this class alone. CUnknownLayer derives from it but has no registration of its own,
// and BadStoredNetworksAreRefused depends on that.
BOBJ_REGISTER_CLASS(CPlusOneLayer, u"VexMLTest.PlusOneLayer");

// An unregistered layer class.
class CUnknownLayer : public CPlusOneLayer {};

// in (2 objects of 6 x 6 x 2) -> conv 3x3 pad 1 (4) -> relu -> max pool 2 -> plus one -> fc (3) -> out
struct CSmallNetwork {
    CDnn Dnn;
    // Builds the layers with fixed weights, so two networks made this way compute the same. The
    // local pointers end with the constructor, and from then on the network keeps the layers
    // alive.
    explicit CSmallNetwork(IMathEngine& engine) : Dnn(engine)
    {
        BObj::CPtr<CSourceLayer> in(new CSourceLayer(engine));
        in->SetName("in");
        BObj::CPtr<CConvLayer> conv(new CConvLayer(engine));
        conv->SetName("conv");
        conv->SetFilterCount(4);
        conv->SetFilterHeight(3);
        conv->SetFilterWidth(3);
        conv->SetPaddingHeight(1);
        conv->SetPaddingWidth(1);
        // 4 filters of 3 x 3 over 2 channels take 4 * 3 * 3 * 2 = 72 values. The free terms below
        // are one per filter.
        conv->SetFilterData(BlobOf(engine, ImageDesc(4, 3, 3, 2), RandomValues(72, 11)));
        conv->SetFreeTermData(BlobOf(engine, ImageDesc(1, 1, 1, 4), RandomValues(4, 12)));
        conv->Connect(*in);
        BObj::CPtr<CReLULayer> relu(new CReLULayer(engine));
        relu->Connect(*conv);
        BObj::CPtr<CMaxPoolingLayer> pool(new CMaxPoolingLayer(engine));
        // A 2 x 2 window moved by 2 halves the 6 x 6 image to 3 x 3.
        pool->SetFilterHeight(2);
        pool->SetFilterWidth(2);
        pool->SetStrideHeight(2);
        pool->SetStrideWidth(2);
        pool->Connect(*relu);
        BObj::CPtr<CPlusOneLayer> plus(new CPlusOneLayer);
        plus->Connect(*pool);
        BObj::CPtr<CFullyConnectedLayer> fc(new CFullyConnectedLayer(engine, "fc"));
        fc->SetNumberOfElements(3);
        // One row per output element: 3 rows of 3 * 3 * 4 = 36 inputs, the pooled image with its 4
        // channels, so 108 values. A change to the filter count or the pooling must change this
        // size too.
        BObj::CPtr<CDnnBlob> weights = CDnnBlob::CreateDataBlob(engine, CT_Float, 1, 3, 36);
        weights->CopyFrom(RandomValues(108, 13).data());
        fc->SetWeightsData(weights);
        fc->Connect(*plus);
        BObj::CPtr<CSinkLayer> out(new CSinkLayer(engine));
        out->SetName("out");
        out->Connect(*fc);
        // Added out of order: the network finds the run order itself.
        for(CBaseLayer* layer : std::initializer_list<CBaseLayer*>{out.Ptr(), fc.Ptr(), in.Ptr(), plus.Ptr(), pool.Ptr(), relu.Ptr(), conv.Ptr()}) {
            // The order of adding still matters to one test: the layer list keeps it, so "out"
            // comes first there.
            Dnn.AddLayer(*layer);
        }
    }

    // Gives the source a new blob of 2 objects, 6 x 6 x 2, so `input` must hold 144 values. The
    // result is the sink's 2 * 3 = 6 values.
    std::vector<float> Run(const std::vector<float>& input)
    {
        BObj::CheckedCast<CSourceLayer>(Dnn.GetLayer("in"))->SetBlob(BlobOf(Dnn.GetMathEngine(), ImageDesc(2, 6, 6, 2),
            input));
        Dnn.RunOnce();
        return ValuesOf(*BObj::CheckedCast<CSinkLayer>(Dnn.GetLayer("out"))->GetBlob());
    }
};

// Serialize works in both directions, and the archive's mode selects storing here and loading in
// Load. The inner block ends the archive before the buffer is read, so anything it writes on
// destruction is included.
std::vector<BObj::BYTE> Store(CDnn& dnn)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        dnn.Serialize(archive);
    }
    return std::vector<BObj::BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// A negative length means all the bytes. Any other value presents just that many, and 0 gives an
// empty file, which the truncation test uses.
void Load(CDnn& dnn, const std::vector<BObj::BYTE>& bytes, int length = -1)
{
    BObj::CMemoryFile file(bytes.data(), length < 0 ? static_cast<int>(bytes.size()) : length);
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    dnn.Serialize(archive);
}

} // namespace

TEST(DnnTest, LayersByNameAndRunOrder)
{
    const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
    CSmallNetwork network(*engine);
    EXPECT_EQ(7, network.Dnn.GetLayerCount());
    EXPECT_TRUE(network.Dnn.HasLayer("conv"));
    EXPECT_EQ(nullptr, network.Dnn.GetLayer("missing"));
    BObj::CArray<BObj::CPtr<CSourceLayer>> sources;
    network.Dnn.GetSourceLayers(sources);
    ASSERT_EQ(1, sources.Size());
    EXPECT_STREQ("in", sources[0]->GetName());

    const std::vector<float> input = RandomValues(144, 21);
    const std::vector<float> first = network.Run(input);
    EXPECT_EQ(6u, first.size());
    // A second run on another input of the same shape reuses the blobs and
    // gives the same answer for the same input.
    network.Run(RandomValues(144, 22));
    // The comparison is exact: values left in the reused blobs by the run in between must not
    // reach the result.
    EXPECT_EQ(first, network.Run(input));
    // Duplicate names are refused.
    BObj::CPtr<CReLULayer> again(new CReLULayer(*engine));
    again->SetName("conv");
    EXPECT_NE("", InternalErrorSource([&] { network.Dnn.AddLayer(*again); }));
}

TEST(DnnTest, BrokenConnectionsAreRefused)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    {
        CDnn dnn(engine);
        BObj::CPtr<CSinkLayer> sink(new CSinkLayer(engine));
        // Connecting to a name that no layer has is accepted at this point, as layers may be added
        // later. The run is what refuses it.
        sink->Connect(0, "nowhere");
        dnn.AddLayer(*sink);
        EXPECT_NE("", InternalErrorSource([&] { dnn.RunOnce(); }));
    }
    {
        CDnn dnn(engine);
        BObj::CPtr<CReLULayer> a(new CReLULayer(engine));
        a->SetName("a");
        BObj::CPtr<CReLULayer> b(new CReLULayer(engine));
        b->SetName("b");
        // The two layers take their input from each other, so no run order exists. As above,
        // building the network succeeds and the run fails.
        a->Connect(*b);
        b->Connect(*a);
        dnn.AddLayer(*a);
        dnn.AddLayer(*b);
        EXPECT_NE("", InternalErrorSource([&] { dnn.RunOnce(); }));
    }
    {
        // A source without a blob.
        CDnn dnn(engine);
        BObj::CPtr<CSourceLayer> source(new CSourceLayer(engine));
        dnn.AddLayer(*source);
        EXPECT_NE("", InternalErrorSource([&] { dnn.RunOnce(); }));
    }
}

TEST(DnnTest, StoredNetworkComputesTheSame)
{
    const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
    CSmallNetwork network(*engine);
    const std::vector<float> input = RandomValues(144, 31);
    const std::vector<float> expected = network.Run(input);
    const std::vector<BObj::BYTE> stored = Store(network.Dnn);

    CDnn loaded(*engine);
    // The target starts as an empty network: layers, connections and weights have to come from the
    // bytes alone.
    Load(loaded, stored);
    BObj::CArray<BObj::CString> names;
    loaded.GetLayerList(names);
    ASSERT_EQ(7, names.Size());
    EXPECT_EQ(BObj::CString("out"), names[0]);
    // The factory-only layer came back through the object factory.
    EXPECT_NE(nullptr, dynamic_cast<CPlusOneLayer*>(loaded.GetLayer("PlusOne").Ptr()));
    BObj::CheckedCast<CSourceLayer>(loaded.GetLayer("in"))->SetBlob(BlobOf(*engine, ImageDesc(2, 6, 6, 2), input));
    loaded.RunOnce();
    // Exact equality again, so the weights must survive storing without any rounding.
    EXPECT_EQ(expected, ValuesOf(*BObj::CheckedCast<CSinkLayer>(loaded.GetLayer("out"))->GetBlob()));
    // Storing the loaded network gives the same bytes.
    EXPECT_EQ(stored, Store(loaded));
}

TEST(DnnTest, BadStoredNetworksAreRefused)
{
    const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
    CSmallNetwork network(*engine);
    const std::vector<BObj::BYTE> stored = Store(network.Dnn);
    // Starts with an empty file and stops short of the full size, so each length tried is a
    // truncated one.
    for(int cut = 0; cut < static_cast<int>(stored.size()); cut += 13) {
        CDnn loaded(*engine);
        EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { Load(loaded, stored, cut); })) << cut;
        // A failed load must leave no partly read layers behind.
        EXPECT_EQ(0, loaded.GetLayerCount());
    }
    // An unknown layer class name: the first class name starts after the
    // version (1 byte) and the layer count (4 bytes), its length first.
    std::vector<BObj::BYTE> renamed = stored;
    // The length begins at index 1 + 4 = 5, and this overwrites the byte after it. The data keeps
    // its size, so the refusal does not come from truncation.
    renamed[6] = 'X';
    CDnn loaded(*engine);
    EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { Load(loaded, renamed); }));

    // A layer class known to no registry cannot be stored.
    CDnn other(*engine);
    BObj::CPtr<CUnknownLayer> unknown(new CUnknownLayer);
    other.AddLayer(*unknown);
    // Adding the layer works and storing it fails. This is an internal error, a mistake of the
    // calling program, while damaged bytes above give a check error with an id.
    EXPECT_NE("", InternalErrorSource([&] { Store(other); }));
}

TEST(DnnTest, CleanUpReleasesRunBlobsButKeepsTheInput)
{
    const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
    CSmallNetwork network(*engine);
    const std::vector<float> input = RandomValues(144, 41);
    const std::vector<float> expected = network.Run(input);
    const BObj::CPtr<CSinkLayer> out = BObj::CheckedCast<CSinkLayer>(network.Dnn.GetLayer("out"));
    // This second reference keeps the result blob in use across the clean-up.
    const BObj::CPtr<CDnnBlob> held = out->GetBlob();
    network.Dnn.CleanUp(true);
    EXPECT_EQ(nullptr, out->GetBlob());
    // Pool usage counts freed blocks that the engine has kept. The blob behind `held` is still in
    // use, so it does not count.
    EXPECT_EQ(0u, engine->GetPoolMemoryUsage());
    // A reference taken before the clean-up still reads the result.
    EXPECT_EQ(expected, ValuesOf(*held));
    // The source kept its blob: the network runs again without a new input.
    network.Dnn.RunOnce();
    EXPECT_EQ(expected, ValuesOf(*out->GetBlob()));
}

TEST(LayerRegistryTest, LibraryLayersAreRegistered)
{
    for(const char* name : {CSourceLayer::ClassName, CSinkLayer::ClassName, CConvLayer::ClassName,
            CFullyConnectedLayer::ClassName, CReLULayer::ClassName, CSigmoidLayer::ClassName,
            CMaxPoolingLayer::ClassName, CUpsampling2DLayer::ClassName, CConcatChannelsLayer::ClassName}) {
        // Goes from name to create function to object and back to the name through the object's
        // type, so the two directions of the registry must agree.
        const TCreateLayerFunction create = GetLayerCreateFunction(name);
        ASSERT_NE(nullptr, create) << name;
        const BObj::CPtr<CBaseLayer> layer = create(GetDefaultCpuMathEngine());
        // Through a reference to a polymorphic object typeid gives the class of the object itself,
        // while typeid of the smart pointer would give the pointer's type.
        const CBaseLayer& created = *layer;
        EXPECT_EQ(std::string(name), GetLayerClassName(typeid(created)));
    }
}

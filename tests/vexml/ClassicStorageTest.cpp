/*
 * Stores small models to memory and loads them back, whole, cut short, altered or written by hand,
 * and expects damaged data to end in the error ERR_BAD_ARCHIVE. Written is the base of it: it runs
 * a piece of storing code against an archive and returns the bytes. Real models go through
 * SerializeModel, while Crafted writes the name and the version record itself and leaves the
 * fields to the test. The hand-written fields have to follow the order and the types in which the
 * models store theirs, so a change of the stored form has to be repeated here.
 */
#include "ClassicTestSupport.h"
#include "vexml/GradientBoost.h"
#include "vexml/Linear.h"
#include "vexml/Svm.h"
#include <cmath>
#include <cstring>
#include <functional>

namespace VexMLTest {
namespace {

using namespace VexML;
using TestSupport::CheckErrorId;

// The archive lives in an inner scope and is gone before the file's buffer is read. The bytes are
// copied out, since the buffer belongs to the file, which ends with the function. A write that
// stores nothing gives an empty vector.
template<class TWrite>
std::vector<BObj::BYTE> Written(TWrite write)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        write(archive);
    }
    return std::vector<BObj::BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// The models are kept small because the truncation test loads a model once for every byte of its
// stored form.
BObj::CPtr<IModel> SmallSvm(CSvm::TKernelType kernel)
{
    CSvm::CParams params;
    params.KernelType = kernel;
    params.ErrorWeight = 10.0;
    params.Gamma = 2.0;
    return CSvm(params).Train(*SeparableProblem(40));
}

BObj::CPtr<IModel> SmallLinear()
{
    CLinear::CParams params;
    params.Function = CLinear::EF_LogReg;
    return CLinear(params).Train(*SeparableProblem(40));
}

// A count of 2 picks the two-class problem and other values the one with three classes. The
// problem is held by a temporary pointer that lasts until Train has returned.
BObj::CPtr<IModel> SmallBoost(int classes)
{
    CGradientBoost::CParams params;
    params.IterationsCount = 3;
    params.MaxTreeDepth = 2;
    return CGradientBoost(params).Train(classes == 2 ? *SeparableProblem(40) : *ThreeClassProblem(60));
}

// No wrapper is named here: given three classes, the linear learner itself makes a one-versus-all
// model.
BObj::CPtr<IModel> SmallOneVersusAll()
{
    CLinear::CParams params;
    return CLinear(params).Train(*ThreeClassProblem(60));
}

BObj::CPtr<IRegressionModel> SmallRegression()
{
    CMemoryRegressionProblem problem(2);
    const std::vector<float> values = RandomValues(80, 3);
    for(int i = 0; i < 40; ++i) {
        CFloatVector point(2);
        point.SetAt(0, values[static_cast<std::size_t>(2 * i)]);
        point.SetAt(1, values[static_cast<std::size_t>(2 * i + 1)]);
        problem.Add(point, 1.0, 2.0 * point[0] - point[1]);
    }
    CGradientBoost::CParams params;
    params.IterationsCount = 4;
    params.MaxTreeDepth = 2;
    return CGradientBoost(params).TrainRegression(problem);
}

// The model is taken by value, as SerializeModel needs a pointer it may change.
template<class T>
std::vector<BObj::BYTE> StoredAs(BObj::CPtr<T> model)
{
    return Written([&](BObj::CArchive& archive) { SerializeModel(archive, model); });
}

// T cannot be deduced and has to be named by the caller. It states which kind of model is
// accepted: a stored model of another kind is bad data, while BObj::IObject takes both kinds.
template<class T>
BObj::CPtr<T> LoadedAs(const std::vector<BObj::BYTE>& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    BObj::CPtr<T> model;
    SerializeModel(archive, model);
    return model;
}

TEST(ClassicStorage, ModelsLoadAsTheirKindOnly)
{
    const std::vector<BObj::BYTE> regression = StoredAs(SmallRegression());
    const std::vector<BObj::BYTE> classifier = StoredModel(SmallLinear());
    // Any model through the object form, each kind as itself.
    EXPECT_NE(nullptr, dynamic_cast<IRegressionModel*>(LoadedAs<BObj::IObject>(regression).Ptr()));
    EXPECT_NE(nullptr, dynamic_cast<IModel*>(LoadedAs<BObj::IObject>(classifier).Ptr()));
    // Loaded as a plain object and stored again, the model gives the same bytes, so the object
    // form and the typed form are one.
    EXPECT_EQ(regression, StoredAs(LoadedAs<BObj::IObject>(regression)));
    EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { LoadedAs<IModel>(regression); }));
    EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { LoadedAs<IRegressionModel>(classifier); }));
    // The cuts run from no bytes at all to one byte short of the whole; the full length is left
    // out because it loads.
    for(int cut = 0; cut < static_cast<int>(regression.size()); ++cut) {
        const std::vector<BObj::BYTE> truncated(regression.begin(), regression.begin() + cut);
        EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { LoadedAs<IRegressionModel>(truncated); })) << cut;
    }
}

struct CModelCase {
    const char* Name;
    std::function<BObj::CPtr<IModel>()> Model;
};

// The table holds functions, so no model is trained until a test calls one; a static table of
// models would train them all at program start.
const CModelCase ModelCases[] = {
    {"linear SVM", [] { return SmallSvm(CSvm::KT_Linear); }},
    {"RBF SVM", [] { return SmallSvm(CSvm::KT_RBF); }},
    {"linear", &SmallLinear},
    {"boosting, two classes", [] { return SmallBoost(2); }},
    {"boosting, three classes", [] { return SmallBoost(3); }},
    {"one versus all", &SmallOneVersusAll},
};

// A kernel other than the polynomial one ignores the degree, so any degree
// it was trained with (such as -1) is stored and read back.
TEST(ClassicStorage, DegreeOfKernelsThatIgnoreItIsKept)
{
    CSvm::CParams params;
    params.KernelType = CSvm::KT_RBF;
    params.Gamma = 2.0;
    params.Degree = -1;
    const BObj::CPtr<IModel> model = CSvm(params).Train(*SeparableProblem(40));
    const BObj::CPtr<IModel> loaded = LoadedAs<IModel>(StoredAs(model));
    EXPECT_EQ(GridAnswers(*loaded), GridAnswers(*model));
    params.KernelType = CSvm::KT_Poly;
    params.Degree = 2;
    std::vector<BObj::BYTE> polynomial = StoredAs(CSvm(params).Train(*SeparableProblem(40)));
    // The degree follows the name, the version record and the kernel.
    const std::size_t degreeAt = 1 + std::strlen("VexML.SvmBinaryModel") + 1 + 4;
    // The offset is 1 + 20 + 1 + 4 = 26. The low byte comes first, so the degree 2 shows up here;
    // the check makes sure that the bytes changed next are really the degree.
    ASSERT_EQ(polynomial[degreeAt], 2);
    // Four bytes of 0xFF are the number -1, the degree that the RBF model above could keep but the
    // polynomial kernel cannot use.
    polynomial[degreeAt] = 0xFF;
    polynomial[degreeAt + 1] = 0xFF;
    polynomial[degreeAt + 2] = 0xFF;
    polynomial[degreeAt + 3] = 0xFF;
    EXPECT_EQ(CheckErrorId([&] { LoadedAs<IModel>(polynomial); }), "ERR_BAD_ARCHIVE");
}

TEST(ClassicStorage, EveryTruncationIsBadData)
{
    for(const CModelCase& test : ModelCases) {
        const std::vector<BObj::BYTE> stored = StoredModel(test.Model());
        // The whole model has to load first, or the errors of the cut ones would say nothing about
        // the cutting.
        ASSERT_NE(nullptr, LoadedModel(stored)) << test.Name;
        for(int cut = 0; cut < static_cast<int>(stored.size()); ++cut) {
            EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { LoadedModel(stored, cut); })) << test.Name << " " << cut;
        }
    }
}

TEST(ClassicStorage, NoModelIsAnEmptyName)
{
    const std::vector<BObj::BYTE> stored = StoredModel(nullptr);
    // Having no model is a valid state and loads as a null pointer without an error.
    EXPECT_EQ(nullptr, LoadedModel(stored));
    EXPECT_EQ(Written([](BObj::CArchive& archive) { archive << BObj::CString(); }), stored);
}

TEST(ClassicStorage, OlderFormNamesTheModelByExternalName)
{
    const BObj::CPtr<IModel> model = SmallLinear();
    // The older form has the external name, then the model's own fields with no name from
    // SerializeModel, and an empty external name where there is no model. Both are written to one
    // archive and read one after the other.
    const std::vector<BObj::BYTE> stored = Written([&](BObj::CArchive& archive) {
        archive.WriteExternalName(u"VexML.LinearBinaryModel");
        model->Serialize(archive);
        archive.WriteExternalName(u"");
    });
    BObj::CMemoryFile file(stored.data(), static_cast<int>(stored.size()));
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    BObj::CPtr<IModel> loaded;
    LoadFmlModel(archive, loaded);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(GridAnswers(*model), GridAnswers(*loaded));
    // loaded still holds the first model, so the null below shows that an empty name clears the
    // pointer and does not merely leave it alone.
    LoadFmlModel(archive, loaded);
    EXPECT_EQ(nullptr, loaded);
}

// A stored model of the registered name: the name, the version record, then
// what `rest` writes.
std::vector<BObj::BYTE> Crafted(const char* name, const std::function<void(BObj::CArchive&)>& rest)
{
    return Written([&](BObj::CArchive& archive) {
        archive << BObj::CString(name);
        archive.SerializeVersion(0);
        rest(archive);
    });
}

// The second number is the degree. The order and the types matter: an int takes four bytes, so an
// int in place of one of the doubles would shift whatever follows.
void WriteSvmHeader(BObj::CArchive& archive, int kernel, int positiveClass)
{
    archive << kernel << 1 << 1.0 << 0.0 << positiveClass << 0.5;
}

TEST(ClassicStorage, DamagedModelsAreBadData)
{
    const std::vector<BObj::BYTE> boost = StoredModel(SmallBoost(3));
    const std::vector<BObj::BYTE> boostBytes(boost.end() - 64, boost.end());
    const struct {
        const char* Name;
        std::vector<BObj::BYTE> Bytes;
    } cases[] = {
        {"unknown name", Crafted("VexML.NoSuchModel", [](BObj::CArchive&) {})},
        {"name with a NUL", Written([](BObj::CArchive& archive) { archive << BObj::CString("VexML.SvmBinaryModel\0", 21); })},
        {"SVM kernel", Crafted("VexML.SvmBinaryModel", [](BObj::CArchive& a) { WriteSvmHeader(a, 7, 0); a << 0 << 0; })},
        {"SVM class", Crafted("VexML.SvmBinaryModel", [](BObj::CArchive& a) { WriteSvmHeader(a, 0, 2); a << 0 << 0; })},
        {"SVM negative count", Crafted("VexML.SvmBinaryModel", [](BObj::CArchive& a) { WriteSvmHeader(a, 0, 0); a << -1 << 0; })},
        {"SVM huge count", Crafted("VexML.SvmBinaryModel", [](BObj::CArchive& a) { WriteSvmHeader(a, 0, 0); a << 1000000 << 0; })},
        {"SVM indexes out of order", Crafted("VexML.SvmBinaryModel", [](BObj::CArchive& a) {
            // The index 5 comes twice, so the indexes have to rise strictly: a repeated one is as
            // bad as a smaller one.
            WriteSvmHeader(a, 2, 0);
            a << 1 << 0 << 1.0 << 2 << 5 << 1.0 << 5 << 2.0;
        })},
        {"SVM negative index", Crafted("VexML.SvmBinaryModel", [](BObj::CArchive& a) {
            WriteSvmHeader(a, 2, 0);
            a << 1 << 0 << 1.0 << 1 << -3 << 1.0;
        })},
        {"linear empty plane", Crafted("VexML.LinearBinaryModel", [](BObj::CArchive& a) { a << 0 << 0.0 << 0.0; })},
        {"one versus all of one model", Crafted("VexML.OneVersusAllModel", [](BObj::CArchive& a) { a << 1 << BObj::CString(); })},
        {"one versus all with no model", Crafted("VexML.OneVersusAllModel", [](BObj::CArchive& a) {
            // An empty name reads as no model, which is fine on its own but not as a part of a
            // one-versus-all model.
            a << 2 << BObj::CString() << BObj::CString();
        })},
        {"boosting: two classes, softmax", Crafted("VexML.GradientBoostModel", [](BObj::CArchive& a) { a << 2 << 2; })},
        {"boosting: groups unlike the classes", Crafted("VexML.GradientBoostModel", [](BObj::CArchive& a) {
            // The fields are the classes, the loss, the features, the tree groups, a float and the
            // number of trees. Three classes need three groups, and here there is one.
            a << 3 << 2 << 2 << 1 << 0.f << 0;
        })},
        {"boosting: trees not a multiple of the groups", Crafted("VexML.GradientBoostModel", [](BObj::CArchive& a) {
            // Two trees cannot be shared out among three groups. A tree is its node count and then
            // the nodes: left child, right child, feature, value and a flag; children of -1 make a
            // leaf.
            a << 3 << 2 << 2 << 3 << 0.f << 2 << 1 << -1 << -1 << 0 << 1.f << false << 1 << -1 << -1 << 0 << 1.f << false;
        })},
        {"boosting: a child before its node", Crafted("VexML.GradientBoostModel", [](BObj::CArchive& a) {
            // Both children of node 0 are node 1, whose children are node 0 again, so a walk down
            // the tree would go round without end. Children have to come after their node.
            a << 2 << 0 << 2 << 1 << 0.f << 1 << 2;
            a << 1 << 1 << 0 << 0.5f << false << 0 << 0 << 0 << 0.5f << false;
        })},
        {"boosting: a split feature beyond the features", Crafted("VexML.GradientBoostModel", [](BObj::CArchive& a) {
            // The root splits on feature 5 of a model with two features; the tree is otherwise
            // well formed, with two leaves.
            a << 2 << 0 << 2 << 1 << 0.f << 1 << 3;
            a << 1 << 2 << 5 << 0.5f << false << -1 << -1 << 0 << 1.f << false << -1 << -1 << 0 << 1.f << false;
        })},
        {"boosting: an empty tree", Crafted("VexML.GradientBoostModel", [](BObj::CArchive& a) {
            // A tree of 0 nodes has no root to start from.
            a << 2 << 0 << 2 << 1 << 0.f << 1 << 0;
        })},
    };
    for(const auto& test : cases) {
        // The kind of error matters too: a count of a million with no data behind it has to be
        // reported as a bad archive, not as a failure to get memory.
        EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { LoadedModel(test.Bytes); })) << test.Name;
    }
}

// A hand-made stump: feature 0 below 0.5 gives the margin -1, else +1.
TEST(ClassicStorage, HandMadeTreesClassify)
{
    const std::vector<BObj::BYTE> stored = Crafted("VexML.GradientBoostModel", [](BObj::CArchive& a) {
        a << 2 << 0 << 2 << 1 << 0.f << 1 << 3;
        a << 1 << 2 << 0 << 0.5f << false << -1 << -1 << 0 << -1.f << false << -1 << -1 << 0 << 1.f << false;
    });
    const BObj::CPtr<IModel> model = LoadedModel(stored);
    ASSERT_NE(nullptr, model);
    // The threshold itself is among the values: 0.5 is not below 0.5 and goes to the right leaf,
    // while 0.49 goes left.
    for(const float x : {0.f, 0.49f, 0.5f, 3.f}) {
        CFloatVector vector(2);
        vector.SetAt(0, x);
        CClassificationResult result;
        ASSERT_TRUE(model->Classify(vector, result));
        // The logistic function of the margin: 1 / (1 + e), about 0.27, for -1 and about 0.73 for
        // +1.
        const double probability1 = 1.0 / (1.0 + std::exp(x < 0.5f ? 1.0 : -1.0));
        EXPECT_EQ(x < 0.5f ? 0 : 1, result.PreferredClass) << x;
        EXPECT_NEAR(probability1, result.Probabilities[1].GetValue(), 1e-12) << x;
    }
    // Equal bytes show that the layout written by hand is the one the model stores.
    EXPECT_EQ(stored, StoredModel(model));
}

// The stored three-class boosting model with its counts replaced.
TEST(ClassicStorage, BoostingCountsMustAgree)
{
    const std::vector<BObj::BYTE> stored = StoredModel(SmallBoost(3));
    // After the name (its length in one byte) and the one-byte version record.
    const std::size_t counts = 1 + std::strlen("VexML.GradientBoostModel") + 1;
    // The low byte of the class count is at 1 + 24 + 1 = 26; if the layout changes, the test stops
    // here and does not alter some other field.
    ASSERT_EQ(3, stored[counts]);
    // The offset 12 skips three ints of four bytes, the classes, the loss and the features. Only
    // one of the two counts becomes 4 while the other stays 3, so they disagree either way.
    for(const std::size_t offset : {0, 12}) { // classes, tree groups
        std::vector<BObj::BYTE> bad = stored;
        bad[counts + offset] = 4;
        EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { LoadedModel(bad); })) << offset;
    }
}

TEST(ClassicStorage, DeepNestingIsBadData)
{
    const BObj::CPtr<IModel> linear = SmallLinear();
    // The function calls itself, so it needs a name with a declared type. Each level writes a
    // one-versus-all model of two parts, so depth 3 gives 8 linear models and depth 12 gives 4096.
    std::function<void(BObj::CArchive&, int)> nest = [&](BObj::CArchive& archive, int depth) {
        if(depth == 0) {
            BObj::CPtr<IModel> leaf = linear;
            SerializeModel(archive, leaf);
            return;
        }
        archive << BObj::CString("VexML.OneVersusAllModel");
        archive.SerializeVersion(0);
        archive << 2;
        nest(archive, depth - 1);
        nest(archive, depth - 1);
    };
    EXPECT_NE(nullptr, LoadedModel(Written([&](BObj::CArchive& a) { nest(a, 3); })));
    // The data is well formed at both depths and only the nesting differs: the loader has to
    // accept 3 levels and refuse 12 with an error, so its limit lies between them.
    EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { LoadedModel(Written([&](BObj::CArchive& a) { nest(a, 12); })); }));
}

} // namespace
} // namespace VexMLTest

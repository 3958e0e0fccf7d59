// The SVM learner over the libsvm solver. A binary model keeps the support
// vectors, their coefficients and the free term in its own stored form and
// hands them to the library's decision function.
#include "vexml/Svm.h"
#include "ClassicSupport.h"
#include "vexml/Registration.h"
#include "vexml/StoredLimits.h"
#include "brioobj/Dll.h"
#include <libsvm/svm.h>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace VexML {

namespace {

// libsvm prints its training progress to the standard output by default, and passing it a null
// function restores that default, so an empty function is needed.
void ignoreLibraryOutput(const char*) {}

// The entry points of libsvm that the learner and its models call. The
// library is loaded when the first of them is called, not with the layer.
struct CSvmLibrary {
    decltype(&::svm_check_parameter) CheckParameter = nullptr;
    decltype(&::svm_train) Train = nullptr;
    decltype(&::svm_predict_values) PredictValues = nullptr;
    decltype(&::svm_free_and_destroy_model) FreeAndDestroyModel = nullptr;
};

// Resolves the entry points and silences the library (its texts are not wanted).
void resolveSvm(const BObj::CDll& library, CSvmLibrary& entries)
{
    decltype(&::svm_set_print_string_function) setPrintFunction = nullptr;
    BObj::ResolveDllFunction(library, "svm_set_print_string_function", setPrintFunction);
    BObj::ResolveDllFunction(library, "svm_check_parameter", entries.CheckParameter);
    BObj::ResolveDllFunction(library, "svm_train", entries.Train);
    BObj::ResolveDllFunction(library, "svm_predict_values", entries.PredictValues);
    BObj::ResolveDllFunction(library, "svm_free_and_destroy_model", entries.FreeAndDestroyModel);
    setPrintFunction(&ignoreLibraryOutput);
}

// Raises ERR_DLL_LOAD_FAILED when the library cannot be loaded.
const CSvmLibrary& Svm()
{
    // One table of entry points is shared by the learner and its models for the life of the
    // process.
    static BObj::CLibraryOnFirstUse<CSvmLibrary> library(VEXML_LIBSVM_FILE, resolveSvm);
    return library.Get();
}

// A vector in the library's form: ascending 1-based indexes ending with -1.
std::vector<svm_node> toNodes(const CFloatVectorDesc& vector)
{
    // Zeros of a dense vector are left out, while a sparse vector keeps each entry it lists. Dense
    // {0, 2, 0, 5} becomes (2, 2), (4, 5), (-1, 0). An empty vector gives just the end mark.
    std::vector<svm_node> nodes;
    for(int i = 0; i < vector.Size; ++i) {
        if(vector.Indexes != nullptr || vector.Values[i] != 0.f) {
            nodes.push_back({(vector.Indexes != nullptr ? vector.Indexes[i] : i) + 1, vector.Values[i]});
        }
    }
    nodes.push_back({-1, 0.0});
    return nodes;
}

// A two-class decision function that owns its data and outlives the libsvm model it was copied
// from. Classify rebuilds a temporary svm_model around these fields on each call, so nothing of
// the library's is kept between calls.
class CSvmBinaryModel : public IModel {
public:
    CSvmBinaryModel() = default;
    CSvmBinaryModel(const svm_model& trained);

    int GetClassCount() const override { return 2; }
    bool Classify(const CFloatVectorDesc& data, CClassificationResult& result) const override;
    void Serialize(BObj::CArchive& archive) override;

private:
    // Handed to libsvm as it is, so the values of the KT_ constants must agree with the library's
    // kernel numbers.
    int kernelType = CSvm::KT_Linear;
    int degree = 1;
    double gamma = 1.0;
    double coeff0 = 0.0;
    // The class of positive decision values; the other class has the rest.
    int positiveClass = 0;
    // Counts in libsvm's order: first the vectors of positiveClass, then those of the other class.
    // The coefficients and vectors lie in the same order, and the two counts add up to their
    // number.
    int supportCounts[2] = {0, 0};
    double rho = 0.0;
    std::vector<double> coefficients;
    // The support vectors' nodes one after another, each ending with -1.
    std::vector<svm_node> nodes;
    // Offsets into nodes, not pointers, because nodes may move in memory while it grows.
    std::vector<int> starts;
    // The start of each support vector's nodes, as the library takes them.
    std::vector<svm_node*> vectors;

    void serializeVectors(BObj::CArchive& archive);
    void pointVectors();
};

// Makes a deep copy: the support vectors of a freshly trained libsvm model point into the training
// rows, which are gone once Train returns.
CSvmBinaryModel::CSvmBinaryModel(const svm_model& trained) :
    kernelType(trained.param.kernel_type),
    degree(trained.param.degree),
    gamma(trained.param.gamma),
    coeff0(trained.param.coef0),
    positiveClass(trained.label[0])
{
    // With one class there is no pair of classes, hence no rho[0] to read. The vectors stay empty,
    // so Classify takes the decision as -rho = 1, which gives the class that was met about 0.73.
    if(trained.nr_class < 2) {
        // Only one class was met: a constant positive decision.
        rho = -1.0;
        return;
    }
    supportCounts[0] = trained.nSV[0];
    supportCounts[1] = trained.nSV[1];
    rho = trained.rho[0];
    for(int i = 0; i < trained.l; ++i) {
        coefficients.push_back(trained.sv_coef[0][i]);
        starts.push_back(static_cast<int>(nodes.size()));
        for(const svm_node* node = trained.SV[i]; node->index != -1; ++node) {
            nodes.push_back(*node);
        }
        nodes.push_back({-1, 0.0});
    }
    // Must come last: adding to nodes afterwards could leave these pointers dangling.
    pointVectors();
}

// Rebuilds the pointers from the offsets. Call it after each change of nodes or starts, as the
// constructor and the loading branch do.
void CSvmBinaryModel::pointVectors()
{
    vectors.clear();
    for(const int start : starts) {
        vectors.push_back(nodes.data() + start);
    }
}

bool CSvmBinaryModel::Classify(const CFloatVectorDesc& data, CClassificationResult& result) const
{
    // A zeroed model on the stack that borrows this object's arrays. It is never given to the
    // library's free function, as it owns none of them. The casts drop const only because the
    // library's structure has no const fields; prediction just reads them.
    svm_model model{};
    model.param.svm_type = C_SVC;
    model.param.kernel_type = kernelType;
    model.param.degree = degree;
    model.param.gamma = gamma;
    model.param.coef0 = coeff0;
    model.nr_class = 2;
    model.l = static_cast<int>(coefficients.size());
    model.SV = const_cast<svm_node**>(vectors.data());
    // Two classes need a single row of coefficients, since libsvm keeps one row less than the
    // number of classes.
    double* coefficientRows[1] = {const_cast<double*>(coefficients.data())};
    model.sv_coef = coefficientRows;
    double freeTerm = rho;
    model.rho = &freeTerm;
    int labels[2] = {positiveClass, 1 - positiveClass};
    model.label = labels;
    int counts[2] = {supportCounts[0], supportCounts[1]};
    model.nSV = counts;

    // The decision of a model without support vectors, where the kernel sum is empty. The library
    // is then not called, so such a model works without loading it.
    double decision = -rho;
    if(model.l > 0) {
        const std::vector<svm_node> x = toNodes(data);
        Svm().PredictValues(&model, x.data(), &decision);
    }
    // The logistic function turns the decision into a value between 0 and 1. A decision of 2 gives
    // 0.88 for positiveClass; if that is class 1, class 0 receives 0.12. A decision of 0 gives 0.5
    // to both.
    const double positive = 1.0 / (1.0 + std::exp(-decision));
    SetBinaryResult(positiveClass == 0 ? positive : 1.0 - positive, result);
    return true;
}

void CSvmBinaryModel::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    archive.Serialize(kernelType);
    archive.Serialize(degree);
    archive.Serialize(gamma);
    archive.Serialize(coeff0);
    archive.Serialize(positiveClass);
    archive.Serialize(rho);
    // The checks run before the vectors are read, so a bad kernel or class number never reaches
    // Classify, where 1 - positiveClass must be 0 or 1.
    if(archive.IsLoading()) {
        CheckStoredValue(archive, kernelType, CSvm::KT_Linear, CSvm::KT_Sigmoid);
        // Only the polynomial kernel uses the degree; the others keep whatever they were trained with.
        CheckStoredValue(archive, degree, kernelType == CSvm::KT_Poly ? 0 : INT_MIN, MaxStoredCount);
        CheckStoredValue(archive, positiveClass, 0, 1);
    }
    serializeVectors(archive);
}

// Stores the two counts, then per vector its coefficient, node count and nodes. The end mark and
// the offsets are not stored; loading makes them again. Indexes are 0-based in the archive and
// 1-based in memory.
void CSvmBinaryModel::serializeVectors(BObj::CArchive& archive)
{
    constexpr int nodeBytes = 12; // index and value
    if(archive.IsStoring()) {
        archive << supportCounts[0] << supportCounts[1];
        for(std::size_t i = 0; i < coefficients.size(); ++i) {
            archive << coefficients[i];
            const svm_node* first = nodes.data() + starts[i];
            int count = 0;
            while(first[count].index != -1) {
                ++count;
            }
            archive << count;
            for(int k = 0; k < count; ++k) {
                archive << first[k].index - 1 << first[k].value;
            }
        }
        return;
    }
    // Twelve bytes is the least a stored support vector takes: 8 for the coefficient and 4 for its
    // node count.
    supportCounts[0] = ReadStoredCount(archive, 0, MaxStoredCount, 8 + 4);
    supportCounts[1] = ReadStoredCount(archive, 0, MaxStoredCount, 8 + 4);
    const int total = supportCounts[0] + supportCounts[1];
    // Each count passed its check alone, but the two share the same data, so their sum is checked
    // too before it sizes the coefficients.
    archive.CheckStoredCount(total, 8 + 4);
    coefficients.assign(static_cast<std::size_t>(total), 0.0);
    nodes.clear();
    starts.clear();
    for(int i = 0; i < total; ++i) {
        archive >> coefficients[static_cast<std::size_t>(i)];
        const int count = ReadStoredCount(archive, 0, MaxStoredCount, nodeBytes);
        starts.push_back(static_cast<int>(nodes.size()));
        int previous = -1;
        for(int k = 0; k < count; ++k) {
            int index = 0;
            double value = 0.0;
            archive >> index >> value;
            // The lower bound forces strictly ascending indexes, which libsvm needs to multiply
            // sparse vectors in one pass. After index 4 the next must be at least 5; a repeated 4
            // is rejected.
            CheckStoredValue(archive, index, previous + 1, MaxStoredCount);
            previous = index;
            nodes.push_back({index + 1, value});
        }
        nodes.push_back({-1, 0.0});
    }
    pointVectors();
}

// The default constructor gives each field a valid value before Serialize fills the object in.
BObj::CPtr<BObj::IObject> createSvmBinaryModel()
{
    return BObj::CPtr<BObj::IObject>(new CSvmBinaryModel());
}

VEXML_REGISTER_MODEL(CSvmBinaryModel, SvmBinaryModelName, &createSvmBinaryModel);

} // namespace

// Trains one binary model directly; for more classes this learner is handed to TrainOneVersusAll.
// The training rows, the pointers to them and the library's model all live only inside this call.
BObj::CPtr<IModel> CSvm::Train(const IProblem& problem)
{
    BObjAssert(problem.GetClassCount() >= 2 && problem.GetVectorCount() > 0);
    if(problem.GetClassCount() > 2) {
        return TrainOneVersusAll(*this, problem, log);
    }
    const int count = problem.GetVectorCount();
    const CSparseFloatMatrixDesc matrix = problem.GetMatrix();
    std::vector<std::vector<svm_node>> rows;
    std::vector<svm_node*> x;
    std::vector<double> y;
    for(int i = 0; i < count; ++i) {
        rows.push_back(toNodes(matrix.GetRow(i)));
        y.push_back(problem.GetClass(i));
    }
    // The row pointers are collected in a second pass, when rows has stopped growing. rows must
    // then stay untouched until the trained model has been copied.
    for(std::vector<svm_node>& row : rows) {
        x.push_back(row.data());
    }
    svm_problem libraryProblem{count, y.data(), x.data()};
    svm_parameter parameters{};
    parameters.svm_type = C_SVC;
    parameters.kernel_type = params.KernelType;
    parameters.degree = params.Degree;
    parameters.gamma = params.Gamma;
    parameters.coef0 = params.Coeff0;
    // The kernel cache size, in megabytes.
    parameters.cache_size = 100;
    parameters.eps = params.Tolerance;
    parameters.C = params.ErrorWeight;
    parameters.shrinking = params.DoShrinking ? 1 : 0;
    // The library's own probability fit stays off, because Classify derives its probabilities from
    // the plain decision value.
    parameters.probability = 0;
    BObjAssert(Svm().CheckParameter(&libraryProblem, &parameters) == nullptr);
    svm_model* trained = Svm().Train(&libraryProblem, &parameters);
    BObjAssert(trained != nullptr);
    BObj::CPtr<IModel> model;
    // The library's model is a raw pointer, so it has to be freed here by hand if the copy throws.
    try {
        model = new CSvmBinaryModel(*trained);
    } catch(...) {
        Svm().FreeAndDestroyModel(&trained);
        throw;
    }
    // Reads the model's vector count, so it has to precede the release below.
    WriteLog(log, "SVM: " + std::to_string(trained->l) + " support vectors\r\n");
    Svm().FreeAndDestroyModel(&trained);
    return model;
}

} // namespace VexML

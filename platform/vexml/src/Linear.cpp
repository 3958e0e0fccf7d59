// The linear learner over the liblinear solvers. A binary model keeps its
// plane: the feature weights and the free term.
#include "vexml/Linear.h"
#include "ClassicSupport.h"
#include "vexml/Registration.h"
#include "vexml/StoredLimits.h"
#include "brioobj/Dll.h"
#include <linear.h>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace VexML {

namespace {

// Takes the place of the library's default printing, which writes to the standard output.
void ignoreLibraryOutput(const char*) {}

// The entry points of liblinear that the learner calls. The library is
// loaded when the first linear learner trains, not with the layer.
struct CLinearLibrary {
    decltype(&::check_parameter) CheckParameter = nullptr;
    decltype(&::train) Train = nullptr;
    decltype(&::free_and_destroy_model) FreeAndDestroyModel = nullptr;
};

// Resolves the entry points and silences the library (its texts are not wanted).
void resolveLinear(const BObj::CDll& library, CLinearLibrary& entries)
{
    // Needed only during loading, so it stays out of the table of entry points.
    decltype(&::set_print_string_function) setPrintFunction = nullptr;
    BObj::ResolveDllFunction(library, "set_print_string_function", setPrintFunction);
    BObj::ResolveDllFunction(library, "check_parameter", entries.CheckParameter);
    BObj::ResolveDllFunction(library, "train", entries.Train);
    BObj::ResolveDllFunction(library, "free_and_destroy_model", entries.FreeAndDestroyModel);
    setPrintFunction(&ignoreLibraryOutput);
}

// Raises ERR_DLL_LOAD_FAILED when the library cannot be loaded.
const CLinearLibrary& Linear()
{
    static BObj::CLibraryOnFirstUse<CLinearLibrary> library(VEXML_LIBLINEAR_FILE, resolveLinear);
    return library.Get();
}

// The plane holds one weight per feature and the free term as its last element, so it never has
// fewer than one element. A positive decision speaks for class 0.
class CLinearBinaryModel : public ILinearBinaryModel {
public:
    CLinearBinaryModel() = default;
    CLinearBinaryModel(std::vector<float> plane, double sigmoidA, double sigmoidB) :
        plane(std::move(plane)), sigmoidA(sigmoidA), sigmoidB(sigmoidB)
    {
    }

    int GetClassCount() const override { return 2; }
    CFloatVector GetPlane() const override
    {
        CFloatVector result(static_cast<int>(plane.size()));
        for(std::size_t i = 0; i < plane.size(); ++i) {
            result.SetAt(static_cast<int>(i), plane[i]);
        }
        return result;
    }

    bool Classify(const CFloatVectorDesc& data, CClassificationResult& result) const override
    {
        const int features = static_cast<int>(plane.size()) - 1;
        double decision = plane.back();
        for(int i = 0; i < data.Size; ++i) {
            const int index = data.Indexes != nullptr ? data.Indexes[i] : i;
            // Features the plane does not know are ignored: a plane of 3 elements covers features
            // 0 and 1 only.
            if(index < features) {
                decision += static_cast<double>(plane[static_cast<std::size_t>(index)]) * data.Values[i];
            }
        }
        // Two zero coefficients mean that no sigmoid was given, and the plain logistic function is
        // used: a decision of 2 gives class 0 a probability of about 0.88. With given
        // coefficients, A has to be negative for the probability to grow with the decision.
        const double exponent = sigmoidA == 0.0 && sigmoidB == 0.0 ? -decision : sigmoidA * decision + sigmoidB;
        SetBinaryResult(1.0 / (1.0 + std::exp(exponent)), result);
        return true;
    }

    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        if(archive.IsStoring()) {
            archive << static_cast<int>(plane.size());
        } else {
            // At least one element is required, since Classify reads the last one as the free
            // term. The size is set first because the loop below runs over the plane itself.
            plane.assign(static_cast<std::size_t>(ReadStoredCount(archive, 1, MaxStoredCount, 4)), 0.f);
        }
        for(float& weight : plane) {
            archive.Serialize(weight);
        }
        archive.Serialize(sigmoidA);
        archive.Serialize(sigmoidB);
    }

private:
    std::vector<float> plane{0.f};
    double sigmoidA = 0.0;
    double sigmoidB = 0.0;
};

BObj::CPtr<BObj::IObject> createLinearBinaryModel()
{
    return BObj::CPtr<BObj::IObject>(new CLinearBinaryModel());
}

VEXML_REGISTER_MODEL(CLinearBinaryModel, LinearBinaryModelName, &createLinearBinaryModel);

// Maps the loss and the kind of regularization to a liblinear solver. With L1 regularization the
// smoothed hinge shares the solver of the squared hinge, and EF_L2_Regression takes the same
// solver either way.
int solverOf(CLinear::TLossFunction function, bool l1)
{
    switch(function) {
        case CLinear::EF_SquaredHinge:
            return l1 ? L1R_L2LOSS_SVC : L2R_L2LOSS_SVC;
        case CLinear::EF_LogReg:
            return l1 ? L1R_LR : L2R_LR;
        case CLinear::EF_SmoothedHinge:
            return l1 ? L1R_L2LOSS_SVC : L2R_L1LOSS_SVC_DUAL;
        case CLinear::EF_L2_Regression:
            return L2R_L2LOSS_SVR;
    }
    BObj::GenerateInternalErrorHere();
}

// The solvers' own stopping tolerances.
double defaultTolerance(int solver)
{
    return solver == L2R_L1LOSS_SVC_DUAL || solver == L2R_L2LOSS_SVR ? 0.1 : 0.01;
}

} // namespace

BObj::CPtr<IModel> CLinear::Train(const IProblem& problem)
{
    BObjAssert(problem.GetClassCount() >= 2 && problem.GetVectorCount() > 0);
    if(problem.GetClassCount() > 2) {
        // Comes back to this function through the learner interface, once for each class.
        return TrainOneVersusAll(*this, problem, log);
    }
    const int count = problem.GetVectorCount();
    const int features = problem.GetFeatureCount();
    const CSparseFloatMatrixDesc matrix = problem.GetMatrix();
    std::vector<std::vector<feature_node>> rows;
    std::vector<feature_node*> x;
    std::vector<double> y;
    bool classSeen[2] = {false, false};
    for(int i = 0; i < count; ++i) {
        const CFloatVectorDesc row = matrix.GetRow(i);
        std::vector<feature_node> nodes;
        for(int k = 0; k < row.Size; ++k) {
            // The library numbers features from 1, so feature 0 goes in as 1.
            nodes.push_back({(row.Indexes != nullptr ? row.Indexes[k] : k) + 1, row.Values[k]});
        }
        // It is 1 in each row, so its trained weight is the free term. The bias of -1 given to the
        // library below keeps it from expecting one of its own.
        nodes.push_back({features + 1, 1.0}); // the free term's feature
        // An index of -1 marks the end of a row for the library.
        nodes.push_back({-1, 0.0});
        rows.push_back(std::move(nodes));
        const int c = problem.GetClass(i);
        classSeen[c] = true;
        // Class 0 is the positive side for every solver.
        y.push_back(params.Function == EF_L2_Regression ? (c == 0 ? 1.0 : -1.0) : (c == 0 ? 1.0 : 2.0));
    }
    std::vector<float> plane(static_cast<std::size_t>(features) + 1, 0.f);
    // With one class there is nothing to separate, so no solver runs. The plane has zero weights
    // and a free term of 1 or -1; without sigmoid coefficients class 0 gets about 0.73 if it was
    // the one seen, and 0.27 if not.
    if(!classSeen[0] || !classSeen[1]) {
        plane.back() = classSeen[0] ? 1.f : -1.f;
        return BObj::CPtr<IModel>(new CLinearBinaryModel(std::move(plane), params.SigmoidA, params.SigmoidB));
    }
    // The row pointers are taken only now that rows has stopped growing. The library reads through
    // them, so rows must outlive the training.
    for(std::vector<feature_node>& row : rows) {
        x.push_back(row.data());
    }
    ::problem libraryProblem{count, features + 1, y.data(), x.data(), -1.0};
    parameter parameters{};
    const bool l1 = params.L1Coeff > 0.f;
    parameters.solver_type = solverOf(params.Function, l1);
    parameters.eps = params.Tolerance > 0 ? params.Tolerance : defaultTolerance(parameters.solver_type);
    // The library has no weight for the regularizer, so the error weight is divided by the L1
    // coefficient instead, which leaves the same optimum. An error weight of 1, normalized over
    // 100 vectors, with an L1 coefficient of 0.5 gives 1 / 100 / 0.5 = 0.02.
    parameters.C = params.ErrorWeight / (params.NormalizeError ? count : 1) / (l1 ? params.L1Coeff : 1.f);
    parameters.p = 0.1;
    // The library returns null for acceptable parameters and a message otherwise.
    BObjAssert(Linear().CheckParameter(&libraryProblem, &parameters) == nullptr);
    ::model* trained = nullptr;
    {
        // The coordinate-descent solvers shuffle with rand(): each training
        // starts from the same seed, one at a time.
        static std::mutex randomLock;
        // The lock covers the seeding and the training together: rand() has one state for the
        // process, and a second training in between would change the sequence.
        std::lock_guard<std::mutex> guard(randomLock);
        std::srand(1);
        trained = Linear().Train(&libraryProblem, &parameters);
    }
    BObjAssert(trained != nullptr);
    // One weight row; positive values belong to the first label met.
    const double sign = params.Function == EF_L2_Regression || trained->label[0] == 1 ? 1.0 : -1.0;
    // If the first vector is of class 1, the first label is 2 and the library's positive side is
    // class 1, so the signs are flipped to make class 0 positive again. Regression needs no flip,
    // as class 0 was trained with the target 1. The loop includes the free term at index features.
    for(int i = 0; i <= features; ++i) {
        plane[static_cast<std::size_t>(i)] = static_cast<float>(sign * trained->w[i]);
    }
    // Freed only after the weights are copied into the plane, which the model then owns.
    Linear().FreeAndDestroyModel(&trained);
    WriteLog(log, "Linear: trained on " + std::to_string(count) + " vectors\r\n");
    return BObj::CPtr<IModel>(new CLinearBinaryModel(std::move(plane), params.SigmoidA, params.SigmoidB));
}

} // namespace VexML

// Classic models of the ML layer in their archive form: loads a model (a
// classifier or a regression), classifies or predicts a few vectors with it
// (step by step for boosting), and stores it again: the stored copy must
// load and answer the same.
#include "FuzzSupport.h"
#include "vexml/Model.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <cstring>
#include <vector>

namespace {

using BObj::CPtr;

// Checks that a model survives storing by comparing what it answers before and after. The fuzz
// entry loads a model from the input bytes, records its output with Answers, stores it to memory,
// loads that copy and records again. Input that yields no model ends the run quietly, while a
// stored copy that fails to load or answers differently aborts the process, which the fuzzer
// reports as a crash.
constexpr int FeatureCount = 8;

// Flattens the outputs into one list, so that two models can be compared by length and content. An
// object that is neither a regression nor a classifier gives an empty list.
std::vector<double> Answers(const BObj::IObject& object)
{
    std::vector<double> answers;
    const auto* regression = dynamic_cast<const VexML::IRegressionModel*>(&object);
    const auto* classifier = dynamic_cast<const VexML::IModel*>(&object);
    const auto add = [&](const VexML::CClassificationResult& result) {
        answers.push_back(result.PreferredClass);
        for(const VexML::CClassificationProbability& probability : result.Probabilities) {
            answers.push_back(probability.GetValue());
        }
    };
    for(int v = 0; v < 3; ++v) {
        VexML::CFloatVector vector(FeatureCount);
        for(int i = 0; i < FeatureCount; ++i) {
            // Fixed inputs from -1 to 1 in steps of a third: i = 2, v = 1 gives 13 % 7 = 6 and so
            // 1. Both calls of Answers must see the same vectors.
            vector.SetAt(i, static_cast<float>((i * 5 + v * 3) % 7) / 3 - 1);
        }
        if(regression != nullptr) {
            answers.push_back(regression->Predict(vector));
        }
        if(classifier == nullptr) {
            continue;
        }
        VexML::CClassificationResult result;
        // The returned flag is recorded too, so a change from success to failure shows up.
        answers.push_back(classifier->Classify(vector, result) ? 1 : 0);
        add(result);
        if(const auto* boost = dynamic_cast<const VexML::IGradientBoostModel*>(classifier)) {
            BObj::CArray<VexML::CClassificationResult> steps;
            boost->ClassifyEx(vector.GetDesc(), steps);
            for(const VexML::CClassificationResult& step : steps) {
                add(step);
            }
        }
    }
    return answers;
}

// The model pointer starts out null and is filled through the reference, because SerializeModel
// serves both loading and storing.
CPtr<BObj::IObject> Load(const void* data, int size)
{
    BObj::CMemoryFile in(data, size);
    in.SetFileName(u"fuzz.imodel");
    BObj::CArchive archive(in, BObj::CArchive::Loading);
    CPtr<BObj::IObject> model;
    VexML::SerializeModel(archive, model);
    return model;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The memory file takes an int length, so a larger size would not survive the cast.
    if(size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        // An exception from this load, the first answers or the storing leaves the lambda for
        // RunGuarded; only the reload below turns one into an abort.
        CPtr<BObj::IObject> model = Load(data, static_cast<int>(size));
        if(model == nullptr) {
            return;
        }
        const std::vector<double> answers = Answers(*model);
        BObj::CMemoryFile out;
        {
            // The inner block destroys the archive before the buffer of out is read.
            BObj::CArchive archive(out, BObj::CArchive::Storing);
            VexML::SerializeModel(archive, model);
        }
        try {
            const CPtr<BObj::IObject> reloaded = Load(out.GetBuffer(), static_cast<int>(out.GetLength()));
            // The sizes are compared first because memcmp reads answers.size() values from both
            // lists. The match is bitwise, without tolerance: even 0.0 and -0.0 differ.
            const std::vector<double> again = Answers(*reloaded);
            // NaN answers compare unequal to themselves: compare the bytes.
            if(again.size() != answers.size() ||
                std::memcmp(again.data(), answers.data(), answers.size() * sizeof(double)) != 0) {
                std::fprintf(stderr, "the stored copy of a loaded model classifies differently\n");
                std::abort();
            }
        } catch(const BObj::CException&) {
            std::fprintf(stderr, "the stored copy of a loaded model does not load\n");
            std::abort();
        }
    });
    return 0;
}

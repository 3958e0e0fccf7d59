// Classifier pattern files (".icp"): loads a classifier wrapper (its feature
// ids, class count, description and classic model, in the current form or
// the older external-name form), classifies a few value vectors with it, and
// stores it again: the stored copy must load and answer the same.
//
// The vectors have the wrapper's feature count, as the system's callers make
// them. A stored model that takes fewer features (a features transformer of a
// smaller input) breaks its own precondition on such a vector, which the
// model raises as an internal error by contract: those are accepted for the
// classification only, and must happen the same way for the stored copy.
#include "FuzzSupport.h"
#include "cnn/ClassifierWrapper.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using BObj::CPtr;

// Wrappers of more features than this are loaded and stored but not
// classified: the harness's own vectors stay small.
constexpr int MaxClassifiedFeatures = 1 << 12;

CPtr<Image::CClassifierWrapper> Load(const void* data, int size)
{
    BObj::CMemoryFile in(data, size);
    in.SetFileName(u"fuzz.icp");
    BObj::CArchive archive(in, BObj::CArchive::Loading);
    CPtr<Image::CClassifierWrapper> wrapper(new Image::CClassifierWrapper());
    wrapper->Serialize(archive);
    return wrapper;
}

// What a caller sees of the wrapper: its counts, ids and description, and
// the classes of three value vectors when it has a model.
std::vector<double> Answers(const Image::CClassifierWrapper& wrapper, bool hasModel)
{
    std::vector<double> answers{static_cast<double>(wrapper.GetClassesCount()),
        static_cast<double>(wrapper.GetFeaturesCount()), static_cast<double>(wrapper.GetDescription().Length())};
    BObj::CArray<int> ids;
    wrapper.GetFeatureIds(ids);
    for(const int id : ids) {
        answers.push_back(id);
    }
    if(!hasModel || ids.Size() > MaxClassifiedFeatures) {
        return answers;
    }
    for(int v = 0; v < 3; ++v) {
        BObj::CArray<double> values;
        for(int i = 0; i < ids.Size(); ++i) {
            values.Add(static_cast<double>((i * 5 + v * 3) % 7) / 3 - 1);
        }
        try {
            answers.push_back(wrapper.Classify(values));
        } catch(const BObj::CInternalError&) {
            // The model takes fewer features than the wrapper names: its
            // precondition, raised as an internal error by contract.
            answers.push_back(-1e9);
        }
    }
    return answers;
}

// Whether the wrapper's stored copy holds a model: the model form after the
// version record (one byte), the description, the class count and the ids
// begins with the model's name, whose length byte is 00 only for no model.
bool HasModel(const BObj::CMemoryFile& stored, const Image::CClassifierWrapper& wrapper)
{
    const long long units = wrapper.GetDescription().Length();
    const long long description = (units < 254 ? 1 : 5) + 2 * units;
    const long long name = 1 + description + 4 + 4 + 4LL * wrapper.GetFeaturesCount();
    if(name >= stored.GetLength()) {
        std::fprintf(stderr, "the stored copy of a wrapper is shorter than its records\n");
        std::abort();
    }
    return stored.GetBuffer()[name] != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        const CPtr<Image::CClassifierWrapper> wrapper = Load(data, static_cast<int>(size));
        BObj::CMemoryFile out;
        {
            BObj::CArchive archive(out, BObj::CArchive::Storing);
            wrapper->Serialize(archive);
        }
        const bool hasModel = HasModel(out, *wrapper);
        const std::vector<double> answers = Answers(*wrapper, hasModel);
        try {
            const CPtr<Image::CClassifierWrapper> reloaded = Load(out.GetBuffer(), static_cast<int>(out.GetLength()));
            if(Answers(*reloaded, hasModel) != answers) {
                std::fprintf(stderr, "the stored copy of a loaded wrapper answers differently\n");
                std::abort();
            }
        } catch(const BObj::CException&) {
            std::fprintf(stderr, "the stored copy of a loaded wrapper does not load\n");
            std::abort();
        }
    });
    return 0;
}

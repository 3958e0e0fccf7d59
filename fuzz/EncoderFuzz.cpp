// Category encoders (".encoder" files), features transformers and features
// transforming models. The first byte chooses the reader (its value mod 3):
// 0 an encoder's own form, 1 a transformer as a polymorphic object, 2 a
// classic model in the model form; the rest is the archive. What loads is
// used as the system uses it (categories encoded, vectors of the
// transformer's input count transformed or classified), stored, loaded again,
// and must answer the same.
#include "FuzzSupport.h"
#include "cnn/BinaryEncoder.h"
#include "cnn/FeaturesTransformers.h"
#include "cnn/FeaturesTransformingModel.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <cstring>
#include <vector>

namespace {

using BObj::CPtr;
using TAnswers = std::vector<float>;

// Transformers giving or taking more features are loaded but not used: what
// they would allocate per vector is theirs to take, not this harness's.
constexpr int MaxUsedFeatures = 4096;
// Limits the inputs of the whole transformer, while the larger limit holds for its outputs and for
// the parts of a chain. A chain from 64 inputs through a part giving 4096 is used; one with 65
// inputs is only stored and reloaded.
constexpr int MaxUsedInputs = 64;

// Opens a loading archive over the bytes and hands it to the callback, which keeps what it reads
// through its captures. Exceptions pass through: for fuzzed bytes they reach the guard, for a
// stored copy StoreAndRead turns them into an abort.
template<class TRead>
void Read(const void* data, int size, TRead read)
{
    BObj::CMemoryFile in(data, size);
    in.SetFileName(u"fuzz.archive");
    BObj::CArchive archive(in, BObj::CArchive::Loading);
    read(archive);
}

// Stores with `write`, reads the bytes back with `read`, and returns them.
template<class TWrite, class TRead>
std::vector<BObj::BYTE> StoreAndRead(TWrite write, TRead read)
{
    BObj::CMemoryFile out;
    {
        // The archive must be gone before the bytes are copied out, hence the inner scope.
        BObj::CArchive archive(out, BObj::CArchive::Storing);
        write(archive);
    }
    std::vector<BObj::BYTE> bytes(out.GetBuffer(), out.GetBuffer() + out.GetLength());
    try {
        Read(bytes.data(), static_cast<int>(bytes.size()), read);
    } catch(const BObj::CException&) {
        std::fprintf(stderr, "the stored copy of a loaded object does not load\n");
        std::abort();
    }
    return bytes;
}

// Demands bit-equal floats, so 0 and -0 count as different too. The emptiness test keeps memcmp
// from being called with the null pointers that empty vectors may return.
void ExpectSame(const TAnswers& first, const TAnswers& again)
{
    // NaN answers compare unequal to themselves: compare the bytes.
    if(first.size() != again.size()
        || (!first.empty() && std::memcmp(first.data(), again.data(), first.size() * sizeof(float)) != 0)) {
        std::fprintf(stderr, "the stored copy of a loaded object answers differently\n");
        std::abort();
    }
}

// Joins the codes of a fixed list of categories, the empty string among them, into one answer. The
// list and its order must be the same for both encoders, since ExpectSame compares by position.
TAnswers Encodings(const VexML::CBinaryEncoder& encoder)
{
    TAnswers answers;
    for(const char16_t* category : {u"", u"Canon", u"Scene", u"Nothing", u"A", u"unknown"}) {
        const VexML::CFloatVector code = encoder.Encode(category);
        answers.insert(answers.end(), code.GetPtr(), code.GetPtr() + code.Size());
    }
    return answers;
}

// The answers are taken before storing, so the reloaded encoder is compared with the state that
// was first loaded, even if storing changed something.
void FuzzEncoder(const std::uint8_t* data, int size)
{
    CPtr<VexML::CBinaryEncoder> encoder(new VexML::CBinaryEncoder);
    Read(data, size, [&](BObj::CArchive& archive) { encoder->Serialize(archive); });
    const TAnswers answers = Encodings(*encoder);
    CPtr<VexML::CBinaryEncoder> again(new VexML::CBinaryEncoder);
    StoreAndRead([&](BObj::CArchive& archive) { encoder->Serialize(archive); },
        [&](BObj::CArchive& archive) { again->Serialize(archive); });
    ExpectSame(answers, Encodings(*again));
}

// A trained transformer, and each part of a chain, within the used sizes.
bool IsUsable(const Image::CBaseFeaturesTransformer& transformer)
{
    // The training test comes first, so the feature counts are asked of trained transformers only.
    if(!transformer.IsTrained() || transformer.InputFeaturesCount() > MaxUsedFeatures
        || transformer.OutputFeaturesCount() > MaxUsedFeatures) {
        return false;
    }
    // A chain can look small from outside while a part in its middle is huge, so each part is
    // checked by the same rule, nested chains included.
    if(const auto* chain = dynamic_cast<const Image::CSequentalFeaturesTransfromer*>(&transformer)) {
        for(const CPtr<Image::IFeaturesTransformer>& part : chain->GetTransformers()) {
            // A null part, or one not derived from the base class, also ends up null here and
            // makes the whole chain unusable, because its sizes can't be checked.
            const auto* base = dynamic_cast<const Image::CBaseFeaturesTransformer*>(part.Ptr());
            if(base == nullptr || !IsUsable(*base)) {
                return false;
            }
        }
    }
    return true;
}

// Three vectors of `count` features, sparse and dense in content.
std::vector<VexML::CSparseFloatVector> Vectors(int count)
{
    std::vector<VexML::CSparseFloatVector> vectors(3);
    for(int v = 0; v < 3; ++v) {
        // Vectors 0 and 2 set every index, while vector 1 starts at 1 and steps by 2, setting 1,
        // 3, 5 and so on; with a count of 1 it stays empty. Values lie from -1 to 1: for v = 1 and
        // i = 3 the remainder is 18 % 7 = 4, which gives 4 / 3 - 1, about 0.33.
        for(int i = v % 2; i < count; i += 1 + v % 2) {
            vectors[static_cast<std::size_t>(v)].SetAt(i, static_cast<float>((i * 5 + v * 3) % 7) / 3 - 1);
        }
    }
    return vectors;
}

// Gives null for a null object, for another type and for a transformer beyond the limits, so
// callers need a single test before use.
const Image::CBaseFeaturesTransformer* UsableTransformer(const BObj::IObject* object)
{
    const auto* transformer = dynamic_cast<const Image::CBaseFeaturesTransformer*>(object);
    return transformer != nullptr && IsUsable(*transformer) && transformer->InputFeaturesCount() <= MaxUsedInputs
        ? transformer
        : nullptr;
}

// Flattens each result to its element count followed by index and value pairs: 0.5 at index 2 and
// -1 at index 7 become 2, 2, 0.5, 7, -1. With the indexes included, a value that moved to another
// place shows up as a difference. An unusable transformer gives an empty answer.
TAnswers Transformed(const BObj::IObject* object)
{
    TAnswers answers;
    const Image::CBaseFeaturesTransformer* transformer = UsableTransformer(object);
    if(transformer == nullptr) {
        return answers;
    }
    for(const VexML::CSparseFloatVector& vector : Vectors(transformer->InputFeaturesCount())) {
        // Held in a named variable so that the vector outlives the description read from it below.
        const VexML::CSparseFloatVector transformed = transformer->Transform(vector);
        const VexML::CFloatVectorDesc result = transformed.GetDesc();
        answers.push_back(static_cast<float>(result.Size));
        for(int k = 0; k < result.Size; ++k) {
            answers.push_back(static_cast<float>(result.Indexes[k]));
            answers.push_back(result.Values[k]);
        }
    }
    return answers;
}

void FuzzTransformer(const std::uint8_t* data, int size)
{
    CPtr<BObj::IObject> transformer;
    Read(data, size, [&](BObj::CArchive& archive) { transformer = archive.ReadObject(); });
    // An archive may name an object of another class, or none; neither is a case for this reader.
    if(dynamic_cast<Image::IFeaturesTransformer*>(transformer.Ptr()) == nullptr) {
        return;
    }
    const TAnswers answers = Transformed(transformer.Ptr());
    CPtr<BObj::IObject> again;
    StoreAndRead([&](BObj::CArchive& archive) { archive.WriteObject(transformer.Ptr()); },
        [&](BObj::CArchive& archive) { again = archive.ReadObject(); });
    // For a transformer too large to use, both answers are expected to be empty, so the check is
    // then that the copy loads and is unusable as well.
    ExpectSame(answers, Transformed(again.Ptr()));
}

// Records the class count, then for each vector whether it was classified, the preferred class and
// the probabilities. A model that is not a transforming one, or whose transformer is unusable,
// gives an empty answer and is only stored and reloaded.
TAnswers Classified(const VexML::IModel& model)
{
    TAnswers answers;
    const auto* transforming = dynamic_cast<const Image::CFeaturesTransformingModel*>(&model);
    const Image::CBaseFeaturesTransformer* transformer =
        transforming != nullptr ? UsableTransformer(transforming->GetTransformer().Ptr()) : nullptr;
    if(transformer == nullptr) {
        return answers;
    }
    answers.push_back(static_cast<float>(model.GetClassCount()));
    for(const VexML::CSparseFloatVector& vector : Vectors(transformer->InputFeaturesCount())) {
        // A fresh result for each vector keeps one classification from leaking into the next
        // answer.
        VexML::CClassificationResult result;
        answers.push_back(model.Classify(vector, result) ? 1.0f : 0.0f);
        answers.push_back(static_cast<float>(result.PreferredClass));
        for(const VexML::CClassificationProbability& probability : result.Probabilities) {
            answers.push_back(static_cast<float>(probability.GetValue()));
        }
    }
    return answers;
}

void FuzzModel(const std::uint8_t* data, int size)
{
    CPtr<VexML::IModel> model;
    // The same function loads and stores, the direction coming from the archive; when loading it
    // sets the pointer passed in.
    Read(data, size, [&](BObj::CArchive& archive) { VexML::SerializeModel(archive, model); });
    if(model == nullptr) {
        return;
    }
    const TAnswers answers = Classified(*model);
    CPtr<VexML::IModel> again;
    StoreAndRead([&](BObj::CArchive& archive) { VexML::SerializeModel(archive, model); },
        [&](BObj::CArchive& archive) { VexML::SerializeModel(archive, again); });
    ExpectSame(answers, Classified(*again));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The selector byte must exist before it is read. An input of one byte is allowed and gives
    // the chosen reader an empty archive.
    if(size < 1 || size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        const int rest = static_cast<int>(size - 1);
        // A first byte of 7 gives 7 % 3 = 1, a transformer. The reader gets the data from the
        // second byte on.
        switch(data[0] % 3) {
            case 0:
                FuzzEncoder(data + 1, rest);
                break;
            case 1:
                FuzzTransformer(data + 1, rest);
                break;
            default:
                FuzzModel(data + 1, rest);
                break;
        }
    });
    return 0;
}

/*
 * Turns class probabilities into classification results, and saves and loads models held behind
 * pointers of three kinds. A saved model is its registered name followed by its own data, and an
 * empty name stands for a null pointer. Loading creates the object from the name through the model
 * registry, lets it read its data and then checks that it fits the pointer's kind. A per-thread
 * depth counter bounds models that load further models.
 */
#include "vexml/Model.h"
#include "ClassicSupport.h"
#include "vexml/Registry.h"
#include "vexml/StoredLimits.h"
#include "brioobj/TextStream.h"
#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace VexML {

bool IModel::Classify(const CFloatVector& data, CClassificationResult& result) const
{
    return Classify(data.GetDesc(), result);
}

bool IModel::Classify(const CSparseFloatVector& data, CClassificationResult& result) const
{
    return Classify(data.GetDesc(), result);
}

// The second probability is the complement, so 0.3 gives {0.3, 0.7} and class 1, while 0.5 is a
// tie and gives class 0.
void SetBinaryResult(double probability0, CClassificationResult& result)
{
    const double probabilities[2] = {probability0, 1.0 - probability0};
    SetResult(probabilities, 2, result);
}

void SetResult(const double* probabilities, int count, CClassificationResult& result)
{
    result.Probabilities.DeleteAll();
    result.PreferredClass = 0;
    for(int i = 0; i < count; ++i) {
        result.Probabilities.Add(CClassificationProbability(probabilities[i]));
        // The strict comparison keeps the lowest index on a tie: 0.2, 0.4, 0.4 selects class 1.
        if(probabilities[i] > probabilities[result.PreferredClass]) {
            result.PreferredClass = i;
        }
    }
    result.ExceptionProbability = CClassificationProbability(0.0);
}

int ReadStoredCount(BObj::CArchive& archive, int minimum, int maximum, int minimumItemBytes)
{
    int count = 0;
    archive >> count;
    CheckStoredValue(archive, count, minimum, maximum);
    archive.CheckStoredCount(count, minimumItemBytes);
    return count;
}

void WriteLog(BObj::CTextStream* log, const std::string& line)
{
    if(log != nullptr) {
        log->Write(BObj::CString(line));
    }
}

namespace {

// Models hold models (one versus all); a stored nesting beyond this is bad
// data rather than a reason to run out of stack.
constexpr int MaxStoredModelNesting = 8;
// Number of models on this thread whose Serialize was entered through loadByName and has not
// ended. The outermost load sees 0, the eighth level sees 7, and a ninth is refused.
thread_local int storedModelNesting = 0;

bool isModel(BObj::IObject* object)
{
    return dynamic_cast<IModel*>(object) != nullptr || dynamic_cast<IRegressionModel*>(object) != nullptr;
}

BObj::CPtr<BObj::IObject> loadByName(BObj::CArchive& archive, const BObj::CString& name)
{
    CheckStoredName(archive, name, true);
    if(name.IsEmpty()) {
        return nullptr;
    }
    BObj::CPtr<BObj::IObject> model = CreateModel(name.Ptr());
    if(model == nullptr || !isModel(model.Ptr()) || storedModelNesting >= MaxStoredModelNesting) {
        archive.GenerateBadArchive();
    }
    ++storedModelNesting;
    // The depth must drop on failure too, or later loads on this thread would start too deep.
    try {
        model->Serialize(archive);
    } catch(...) {
        --storedModelNesting;
        throw;
    }
    --storedModelNesting;
    return model;
}

// A loaded model as the pointer's kind; another kind is bad data.
template<class T>
void setLoaded(BObj::CArchive& archive, BObj::CPtr<BObj::IObject> loaded, BObj::CPtr<T>& model)
{
    T* typed = dynamic_cast<T*>(loaded.Ptr());
    if(loaded != nullptr && typed == nullptr) {
        archive.GenerateBadArchive();
    }
    model = typed;
}

template<class T>
void serializeModel(BObj::CArchive& archive, BObj::CPtr<T>& model)
{
    if(archive.IsLoading()) {
        BObj::CString name;
        archive >> name;
        setLoaded(archive, loadByName(archive, name), model);
        return;
    }
    if(model == nullptr) {
        archive << BObj::CString();
        return;
    }
    BObj::IObject& object = *model;
    BObjAssert(isModel(&object));
    // Applied to a reference, typeid gives the object's real class, which is the key its name was
    // registered under.
    const std::string name = GetModelName(typeid(object));
    BObjAssert(!name.empty());
    archive << BObj::CString(name);
    object.Serialize(archive);
}

// Differs from the loading half of serializeModel in how the name is stored: an external UTF-16
// string, converted to UTF-8 for the same lookup.
template<class T>
void loadFmlModel(BObj::CArchive& archive, BObj::CPtr<T>& model)
{
    BObjAssert(archive.IsLoading());
    const BObj::CUnicodeString name = archive.ReadExternalName();
    setLoaded(archive, loadByName(archive, BObj::CString(BObj::Utf16ToUtf8(name.View()))), model);
}

} // namespace

void SerializeModel(BObj::CArchive& archive, BObj::CPtr<IModel>& model)
{
    serializeModel(archive, model);
}

void SerializeModel(BObj::CArchive& archive, BObj::CPtr<IRegressionModel>& model)
{
    serializeModel(archive, model);
}

// With IObject as the kind, the cast in setLoaded accepts either sort of model, so isModel is what
// keeps other objects out.
void SerializeModel(BObj::CArchive& archive, BObj::CPtr<BObj::IObject>& model)
{
    serializeModel(archive, model);
}

void LoadFmlModel(BObj::CArchive& archive, BObj::CPtr<IModel>& model)
{
    loadFmlModel(archive, model);
}

void LoadFmlModel(BObj::CArchive& archive, BObj::CPtr<IRegressionModel>& model)
{
    loadFmlModel(archive, model);
}

void LoadFmlModel(BObj::CArchive& archive, BObj::CPtr<BObj::IObject>& model)
{
    loadFmlModel(archive, model);
}

} // namespace VexML

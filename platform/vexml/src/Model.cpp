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
thread_local int storedModelNesting = 0;

void loadByName(BObj::CArchive& archive, const BObj::CString& name, BObj::CPtr<IModel>& model)
{
    CheckStoredName(archive, name, true);
    if(name.IsEmpty()) {
        model = nullptr;
        return;
    }
    BObj::CPtr<BObj::IObject> object = CreateModel(name.Ptr());
    BObj::CPtr<IModel> loaded(dynamic_cast<IModel*>(object.Ptr()));
    if(loaded == nullptr || storedModelNesting >= MaxStoredModelNesting) {
        archive.GenerateBadArchive();
    }
    ++storedModelNesting;
    try {
        loaded->Serialize(archive);
    } catch(...) {
        --storedModelNesting;
        throw;
    }
    --storedModelNesting;
    model = loaded;
}

} // namespace

void SerializeModel(BObj::CArchive& archive, BObj::CPtr<IModel>& model)
{
    if(archive.IsLoading()) {
        BObj::CString name;
        archive >> name;
        loadByName(archive, name, model);
        return;
    }
    if(model == nullptr) {
        archive << BObj::CString();
        return;
    }
    const std::string name = GetModelName(typeid(*model));
    BObjAssert(!name.empty());
    archive << BObj::CString(name);
    model->Serialize(archive);
}

void LoadFmlModel(BObj::CArchive& archive, BObj::CPtr<IModel>& model)
{
    BObjAssert(archive.IsLoading());
    const BObj::CUnicodeString name = archive.ReadExternalName();
    loadByName(archive, BObj::CString(BObj::Utf16ToUtf8(name.View())), model);
}

} // namespace VexML

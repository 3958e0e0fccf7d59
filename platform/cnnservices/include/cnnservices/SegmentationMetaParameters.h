// The metaparameters of segmentation models ("Image.Services.Cnn.
// SegmentationMetaParameters"): the class names, the longest image side the
// network takes and the multiple to which input sides are rounded.
#pragma once
#include "cnnservices/Export.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/String.h"

namespace Image::Cnn {

class CNNSERVICES_EXPORT ISegmentationMetaParameters : public virtual BObj::IObject {
public:
    virtual int GetClassesCount() const = 0;
    // Internal error for an index outside [0, count).
    virtual BObj::CString GetClassName(int index) const = 0;
    virtual int GetMaxSize() const = 0;
    virtual int GetSizeMultiple() const = 0;
};

class CNNSERVICES_EXPORT CSegmentationMetaParameters : public ISegmentationMetaParameters {
public:
    CSegmentationMetaParameters() = default;

    int GetClassesCount() const override { return classNames.Size(); }
    BObj::CString GetClassName(int index) const override { return classNames[index]; }
    int GetMaxSize() const override { return maxSize; }
    int GetSizeMultiple() const override { return sizeMultiple; }

    void SetClassNames(const BObj::CArray<BObj::CString>& names) { names.CopyTo(classNames); }
    // Values below 1 are an internal error.
    void SetMaxSize(int value);
    void SetSizeMultiple(int value);

    // Version 0: max size, size multiple, class names.
    void Serialize(BObj::CArchive& archive) override;

private:
    BObj::CArray<BObj::CString> classNames;
    int maxSize = 512;
    int sizeMultiple = 32;
};

constexpr const char16_t* SegmentationMetaParametersName = u"Image.Services.Cnn.SegmentationMetaParameters";

} // namespace Image::Cnn

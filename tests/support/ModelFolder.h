// A temporary shared-files root whose "Image.Patterns" folder holds the model
// files a test makes, set as the only root for the life of the object. The
// patterns manager is released on creation, after every save and on
// destruction, since it reads its folders' contents once: no model of
// another test is served from its cache.
#pragma once
#include "support/SharedRoots.h"
#include "support/TempFolder.h"
#include "cnnservices/StorageBuilder.h"
#include "modelstore/PatternsManager.h"
#include <string>

namespace TestSupport {

class CModelFolder {
public:
    explicit CModelFolder(const std::string& name) : temp(name), roots(makeRoot(temp))
    {
        Image::ReleaseAnalysisPatternsManager();
    }
    ~CModelFolder() { Image::ReleaseAnalysisPatternsManager(); }
    CModelFolder(const CModelFolder&) = delete;
    CModelFolder& operator=(const CModelFolder&) = delete;

    std::string Root() const { return temp.Path(); }
    BObj::CUnicodeString PathOf(const std::string& modelName) const
    {
        return temp.UPath("Image.Patterns/" + modelName);
    }
    // Saves the network under the model's file name.
    void Save(Image::Cnn::CStorageBuilder& builder, const BObj::CUnicodeString& modelName) const
    {
        builder.SaveToFile(BObj::CUnicodeString(temp.UPath("Image.Patterns/")) + modelName);
        Image::ReleaseAnalysisPatternsManager();
    }

private:
    TestSupport::CTempFolder temp;
    TestSupport::CSharedRoots roots;

    static std::string makeRoot(const TestSupport::CTempFolder& folder)
    {
        folder.MakeFolder("Image.Patterns");
        return folder.Path();
    }
};

} // namespace TestSupport

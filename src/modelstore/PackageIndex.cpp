// The package index format: a YAML mapping whose optional sections
// "Redirects", "Fallbacks", "StringBlobs", "Tags" and "Packages" describe a
// model package.
#include "modelstore/ModelDataLocator.h"
#include "modelstore/YamlHelper.h"

namespace Zentrope {

using BObj::CUnicodeString;

namespace {

// A "Redirects" or "Fallbacks" section: a name mapped to itself cancels what
// an earlier index set for it.
void ReadStringMapping(const CYamlHelperNode& node, CModelDataLocator::TNameMap& map)
{
    BObj::CArray<CUnicodeString> keys;
    node.GetKeys(keys);
    for(const CUnicodeString& key : keys) {
        const CUnicodeString value = node.GetChild(key).GetText();
        map.Delete(key);
        if(BObj::FileSystem::CmpNames(key, value) != 0) {
            map.Set(key, value);
        }
    }
}

// A section that, when present, must be a mapping.
CYamlHelperNode MappingSection(const CYamlHelperNode& root, const CUnicodeString& key, BObj::CArray<CUnicodeString>& keys)
{
    CYamlHelperNode section = root.GetChild(key);
    section.GetKeys(keys);
    return section;
}

} // namespace

void ParseIndex(CModelDataLocator& locator, const CUnicodeString& text, const CUnicodeString& baseFolder,
    CModelDataLocator::CPackage* package)
{
    BObjAssert(package != nullptr);
    const CYamlHelperNode root = CYamlHelperNode::LoadFromString(text, baseFolder);

    ReadStringMapping(root.GetChild(u"Redirects"), locator.Redirects());
    ReadStringMapping(root.GetChild(u"Fallbacks"), locator.Fallbacks());

    BObj::CArray<CUnicodeString> keys;
    const CYamlHelperNode blobs = MappingSection(root, u"StringBlobs", keys);
    for(const CUnicodeString& name : keys) {
        const CUnicodeString blob = blobs.GetChild(name).GetText();
        package->StringBlobs().Delete(name);
        package->StringBlobs().Set(name, blob);
    }

    const CYamlHelperNode tags = MappingSection(root, u"Tags", keys);
    for(const CUnicodeString& tagName : keys) {
        const CYamlHelperNode list = tags.GetChild(tagName);
        for(int i = 0; i < list.GetItemCount(); i++) {
            locator.AddTag(tagName, list.GetItem(i).GetText());
        }
    }

    const CYamlHelperNode packages = root.GetChild(u"Packages");
    for(int i = 0; i < packages.GetItemCount(); i++) {
        locator.AddPackage(packages.GetItem(i).GetText(), baseFolder);
    }
}

} // namespace Zentrope

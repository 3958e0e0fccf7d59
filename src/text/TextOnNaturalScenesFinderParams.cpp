/*
 * Keeps the finder's settings in one record behind the parameters interface and stores them in a
 * versioned archive. Serialize writes the current form only, while LoadSettings reads older forms
 * too, using the version constants to decide which items are present. Items carry no tags, so
 * reading and writing must keep the same order. The search region is stored as a class name
 * followed by its body. Registering the class lets other code create the object by name.
 */
#include "text/TextOnNaturalScenesFinderParams.h"
#include "image/ImageServices.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include "brioobj/String.h"
#include "brioobj/UnicodeString.h"
#include <typeinfo>

namespace Image {

namespace {

// The versions of the stored form: the first version that carries an item,
// or the last one that still carries an obsolete item.
constexpr int CurrentVersion = 11;
// Versions 1 and 2 carry one extra small integer after the polarity mode.
constexpr int LastObsoleteIntegerVersion = 2;
// Versions 2 to 7 carry an extra bool, so an archive of version 2 holds both obsolete items, the
// integer first.
constexpr int FirstObsoleteBoolVersion = 2;
constexpr int LastObsoleteBoolVersion = 7;
constexpr int AllowVerticalVersion = 4;
constexpr int MaxCandidatesVersion = 5;
// Three items arrived together at this version: the geometry flag, the horizontal text flag and
// the central area scale.
constexpr int GeometryOnlyVersion = 6;
constexpr int SearchRegionVersion = 7;
// An archive of version 8 ends with the search region: the obsolete bool is gone and this flag is
// not there yet.
constexpr int BuildTextLinesVersion = 9;
constexpr int ZoomOutVersion = 10;
constexpr int RegionsClassifierVersion = 11;

// The central area scale of an object stored before the scale was.
constexpr double OldCentralAreaScale = 0.6;

BObj::CPtr<IImageServices> CreateImageServices()
{
    const auto services = BObj::CreateObject<IImageServices>(u"Image.ImageServices");
    BObjAssert(services != nullptr);
    return services;
}

// A region is stored as a polymorphic object whose body is the image
// module's region form: its registered class name, then the region; null is
// the null marker.
void WriteSearchRegion(BObj::CArchive& archive, const BObj::CPtr<IRegion>& region)
{
    // The empty name is the null marker, and no body follows it.
    if(region.IsNull()) {
        archive << BObj::CString();
        return;
    }
    // typeid needs the object itself to give its actual class; applied to the pointer it would
    // name the pointer type.
    const IRegion& stored = *region;
    const BObj::CUnicodeString className = BObj::GetRegisteredClassName(typeid(stored));
    // An empty name would be read back as a null region and leave the body unread in the archive.
    BObjAssert(!className.IsEmpty());
    archive << BObj::CString(BObj::Utf16ToUtf8(className.Str()).c_str());
    CreateImageServices()->StoreRegionToArchive(archive, *region);
}

// The class is checked before its body is read, so no object other than a
// region is ever loaded here.
BObj::CPtr<IRegion> ReadSearchRegion(BObj::CArchive& archive)
{
    BObj::CString className;
    archive >> className;
    if(className.IsEmpty()) {
        return nullptr;
    }
    // 65001 is the code page number of UTF-8, the encoding in which WriteSearchRegion stores the
    // name.
    const BObj::CPtr<BObj::IObject> object = BObj::DoCreateObject(className.CreateUnicodeString(65001));
    // The cast gives null for an object of another class, and the archive is then refused.
    BObj::CPtr<IRegion> region(dynamic_cast<IRegion*>(object.Ptr()));
    if(region.IsNull()) {
        archive.GenerateBadArchive();
    }
    // The body is loaded into a region that the image services supply and then copied into the
    // object of the stored class, so the result has the class named in the archive.
    BObj::CPtr<IRegion> stored;
    CreateImageServices()->LoadRegionFromArchive(stored, archive);
    region->CopyFrom(*stored);
    return region;
}

// The settings with the defaults of a new object.
struct CFinderSettings {
    int letterCandidatesMethod = 1;
    int polarityMode = 2;
    bool allowVerticalText = false;
    int maxCandidatesCount = -1;
    bool geometryOnly = false;
    bool horizontalTextOnly = false;
    bool buildTextLines = false;
    bool useRegionsClassifier = false;
    double centralAreaScale = 1.0;
    BObj::CPtr<IRegion> searchRegion;
    int zoomOutFactor = 1;
};

// Settings an archive lacks take the values of objects stored before them.
// Reads into a new record, so a refused archive leaves the object as it was.
CFinderSettings LoadSettings(BObj::CArchive& archive, int version)
{
    CFinderSettings loaded;
    // Replaces the default of 1.0 for new objects. It remains for versions below 6, while later
    // ones overwrite it with the stored scale.
    loaded.centralAreaScale = OldCentralAreaScale;
    loaded.letterCandidatesMethod = archive.ReadSmallValue();
    loaded.polarityMode = archive.ReadSmallValue();
    if(version <= LastObsoleteIntegerVersion && version >= 1) {
        // Read and dropped, only to bring the archive to the next item. The obsolete bool below is
        // treated the same way.
        archive.ReadSmallValue();
    }
    if(version >= FirstObsoleteBoolVersion && version <= LastObsoleteBoolVersion) {
        bool obsolete = false;
        archive >> obsolete;
    }
    if(version >= AllowVerticalVersion) {
        archive >> loaded.allowVerticalText;
    }
    if(version >= MaxCandidatesVersion) {
        archive >> loaded.maxCandidatesCount;
    }
    if(version >= GeometryOnlyVersion) {
        archive >> loaded.geometryOnly >> loaded.horizontalTextOnly >> loaded.centralAreaScale;
        // The negated range also refuses NaN, which a plain test for values below 0 or above 1
        // would let through. Both 0 and 1 are accepted.
        if(!(loaded.centralAreaScale >= 0.0 && loaded.centralAreaScale <= 1.0)) {
            archive.GenerateBadArchive();
        }
    }
    if(version >= SearchRegionVersion) {
        loaded.searchRegion = ReadSearchRegion(archive);
    }
    if(version >= BuildTextLinesVersion) {
        archive >> loaded.buildTextLines;
    }
    if(version >= ZoomOutVersion) {
        archive >> loaded.zoomOutFactor;
        // Keeps the rule of SetZoomOutFactor, so a factor below 1 cannot come in through an
        // archive either.
        if(loaded.zoomOutFactor <= 0) {
            archive.GenerateBadArchive();
        }
    }
    if(version >= RegionsClassifierVersion) {
        archive >> loaded.useRegionsClassifier;
    }
    return loaded;
}

// The setters for the scale and the zoom-out factor assert the same ranges that LoadSettings
// demands, so values set through them can be loaded again after storing. A range changed in one
// place must be changed in the other.
class CTextOnNaturalScenesFinderParams : public ITextOnNaturalScenesFinderParams {
public:
    void Serialize(BObj::CArchive& archive) override;

    void SetLetterCandidatesMethod(int method) override { settings.letterCandidatesMethod = method; }
    int GetLetterCandidatesMethod() const override { return settings.letterCandidatesMethod; }
    void SetPolarityMode(int mode) override { settings.polarityMode = mode; }
    int GetPolarityMode() const override { return settings.polarityMode; }
    void SetAllowVerticalText(bool allow) override { settings.allowVerticalText = allow; }
    bool GetAllowVerticalText() const override { return settings.allowVerticalText; }
    void SetMaxCandidatesCount(int count) override { settings.maxCandidatesCount = count; }
    int GetMaxCandidatesCount() const override { return settings.maxCandidatesCount; }
    void SetGeometryOnly(bool value) override { settings.geometryOnly = value; }
    bool GetGeometryOnly() const override { return settings.geometryOnly; }
    void SetHorizontalTextOnly(bool value) override { settings.horizontalTextOnly = value; }
    bool GetHorizontalTextOnly() const override { return settings.horizontalTextOnly; }
    void SetBuildTextLines(bool value) override { settings.buildTextLines = value; }
    bool GetBuildTextLines() const override { return settings.buildTextLines; }
    void SetCentralAreaScale(double scale) override
    {
        BObjAssert(scale >= 0.0 && scale <= 1.0);
        settings.centralAreaScale = scale;
    }
    double GetCentralAreaScale() const override { return settings.centralAreaScale; }
    // Holds the region by pointer, so later changes to that region show up here. Null is allowed
    // and is stored as the null marker.
    void SetSearchRegion(const BObj::CPtr<IRegion>& region) override { settings.searchRegion = region; }
    BObj::CPtr<IRegion> GetSearchRegion() const override { return settings.searchRegion; }
    void SetZoomOutFactor(int factor) override
    {
        BObjAssert(factor >= 1);
        settings.zoomOutFactor = factor;
    }
    int GetZoomOutFactor() const override { return settings.zoomOutFactor; }
    void SetUseRegionsClassifier(bool use) override { settings.useRegionsClassifier = use; }
    bool GetUseRegionsClassifier() const override { return settings.useRegionsClassifier; }

private:
    CFinderSettings settings;
};

void CTextOnNaturalScenesFinderParams::Serialize(BObj::CArchive& archive)
{
    const int version = archive.SerializeVersion(CurrentVersion);
    if(archive.IsStoring()) {
        archive.WriteSmallValue(settings.letterCandidatesMethod);
        archive.WriteSmallValue(settings.polarityMode);
        // The order must match LoadSettings for the current version. The obsolete integer and bool
        // are not written, since version 11 lies beyond both of their ranges. A new item needs a
        // higher CurrentVersion, its own version constant and a matching read.
        archive << settings.allowVerticalText << settings.maxCandidatesCount << settings.geometryOnly
                << settings.horizontalTextOnly << settings.centralAreaScale;
        WriteSearchRegion(archive, settings.searchRegion);
        archive << settings.buildTextLines << settings.zoomOutFactor << settings.useRegionsClassifier;
        return;
    }
    // Assigned only after the whole archive has been read and its checks have passed.
    settings = LoadSettings(archive, version);
}

} // namespace

// FindCentralTextRect creates its parameters by this registered name, so the registration must
// stay in step with that constant.
BOBJ_REGISTER_CLASS(CTextOnNaturalScenesFinderParams, TextOnNaturalScenesFinderParamsClassName);

} // namespace Image

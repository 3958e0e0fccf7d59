/*
 * Holds the settings of the AKAZE, BRISK, ORB and SIFT extractors behind the interfaces of the
 * header. For ORB and SIFT, the same small predicates guard the setters and the loading of stored
 * values, so both accept the same range. Each class with a stored form serializes a copy of its
 * settings and assigns it back as the last step, which leaves the object unchanged if reading
 * throws. The BRISK class stores nothing, and its values are checked when a detection uses them.
 */
#include "features/DetectorParams.h"
#include "features/StoredSettings.h"
#include "brioobj/Registration.h"

namespace Image {

namespace {

// Passed to SerializeSetting as well as called by setters, so a change here alters which stored
// archives still load.
bool IsPositiveCount(int value)
{
    return value > 0;
}
// Zero fails, and so does NaN, because a comparison with NaN is false.
bool IsPositiveValue(double value)
{
    return value > 0;
}
// Differs from IsPositiveValue only in accepting zero; NaN fails here too.
bool IsNotNegative(double value)
{
    return value >= 0;
}
// 2, 3 and 4 pass; 1 and 5 fail.
bool IsWtaK(int value)
{
    return value >= 2 && value <= 4;
}

} // namespace

// Both setters take their value as given; the descriptor kind is judged only when an extractor
// uses it.
class CAKAZEDetectorParams : public IAKAZEDetectorParams {
public:
    double GetThreshold() const override { return settings.Threshold; }
    void SetThreshold(double threshold) override { settings.Threshold = threshold; }
    int GetDescriptorKind() const override { return settings.DescriptorKind; }
    void SetDescriptorKind(int kind) override { settings.DescriptorKind = kind; }

    // Version 1 (0 is read the same way): threshold (double), descriptor kind (small int).
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(1);
        // The same code serves loading and storing: loading overwrites the copy field by field,
        // storing writes the copy out. The order of the calls is the stored layout and must not
        // change within a version.
        CSettings stored = settings;
        archive.Serialize(stored.Threshold);
        SerializeSmallSetting(archive, stored.DescriptorKind);
        // Reached only when every field went through, so a load that fails halfway leaves the old
        // settings in place.
        settings = stored;
    }

private:
    // Keeping the stored values in one struct lets Serialize copy and assign them as a whole. The
    // initializers are the values of a new object.
    struct CSettings {
        double Threshold = 0.001;
        int DescriptorKind = 1;
    } settings;
};

// The setters check nothing, since -1 is a valid value for both counts. DetectFeaturePoints
// asserts on use: octaves at least 1, a maximum of -1 or at least 1, and a threshold of at least 1
// when there is no maximum.
class CBriskDetectorParams : public IBriskDetectorParams {
public:
    int GetMaxPointsCount() const override { return maxPointsCount; }
    void SetMaxPointsCount(int count) override { maxPointsCount = count; }
    int GetMaxDetectedPointsCount() const override { return maxDetectedPointsCount; }
    void SetMaxDetectedPointsCount(int count) override { maxDetectedPointsCount = count; }
    int GetThreshold() const override { return threshold; }
    void SetThreshold(int value) override { threshold = value; }
    int GetOctavesCount() const override { return octavesCount; }
    void SetOctavesCount(int count) override { octavesCount = count; }
    bool GetUseFilteredPoints() const override { return useFilteredPoints; }
    void SetUseFilteredPoints(bool use) override { useFilteredPoints = use; }
    bool GetOversampling() const override { return oversampling; }
    void SetOversampling(bool value) override { oversampling = value; }
    // No stored form: the base Serialize (an internal error when storing).

private:
    // With -1 the detection runs once at threshold; any other value makes it search for a
    // threshold of its own and ignore that field.
    int maxPointsCount = -1;
    // With -1 no thinning takes place, however many points are found.
    int maxDetectedPointsCount = -1;
    int threshold = 30;
    int octavesCount = 4;
    // Selects the helper's list both for counting during the search and for reading the points.
    bool useFilteredPoints = true;
    bool oversampling = false;
};

// The numeric settings are checked on the way in, from a setter or an archive; the score type is
// taken unchecked in the setter.
class CORBDetectorParams : public IORBDetectorParams {
public:
    int GetMaxPointsCount() const override { return settings.MaxPointsCount; }
    void SetMaxPointsCount(int count) override
    {
        // The check comes before the assignment, so a refused value leaves the old one standing.
        BObjAssert(IsPositiveCount(count));
        settings.MaxPointsCount = count;
    }
    double GetScaleFactor() const override { return settings.ScaleFactor; }
    void SetScaleFactor(double factor) override
    {
        BObjAssert(IsPositiveValue(factor));
        settings.ScaleFactor = factor;
    }
    int GetLevelsCount() const override { return settings.LevelsCount; }
    void SetLevelsCount(int count) override
    {
        BObjAssert(IsPositiveCount(count));
        settings.LevelsCount = count;
    }
    int GetEdgeThreshold() const override { return settings.EdgeThreshold; }
    void SetEdgeThreshold(int threshold) override
    {
        BObjAssert(IsPositiveCount(threshold));
        settings.EdgeThreshold = threshold;
    }
    int GetScoreType() const override { return settings.ScoreType; }
    void SetScoreType(int type) override { settings.ScoreType = type; }

    // Version 1 (0 is read the same way): max points (int), scale factor (double), levels (int), edge
    // threshold (int), score type (small int).
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(1);
        CSettings stored = settings;
        // Each field is paired with the predicate its setter uses, so a stored count of 0 is
        // refused just as SetMaxPointsCount(0) is.
        SerializeSetting(archive, stored.MaxPointsCount, IsPositiveCount);
        SerializeSetting(archive, stored.ScaleFactor, IsPositiveValue);
        SerializeSetting(archive, stored.LevelsCount, IsPositiveCount);
        SerializeSetting(archive, stored.EdgeThreshold, IsPositiveCount);
        SerializeSmallSetting(archive, stored.ScoreType);
        settings = stored;
    }

private:
    // A field added here also needs its own line in Serialize, or it is copied back unchanged and
    // never stored.
    struct CSettings {
        int MaxPointsCount = 1000;
        double ScaleFactor = 1.2;
        int LevelsCount = 8;
        int EdgeThreshold = 31;
        int ScoreType = 0;
    } settings;
};

// Separate from the ORB detector's settings, so detection and description can be configured
// independently.
class CORBExtractorParams : public IORBExtractorParams {
public:
    int GetWtaK() const override { return settings.WtaK; }
    void SetWtaK(int wtaK) override
    {
        BObjAssert(IsWtaK(wtaK));
        settings.WtaK = wtaK;
    }
    int GetPatchSize() const override { return settings.PatchSize; }
    void SetPatchSize(int size) override
    {
        BObjAssert(IsPositiveCount(size));
        settings.PatchSize = size;
    }

    // Version 1 (0 is read the same way): WTA-K (int), patch size (int).
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(1);
        CSettings stored = settings;
        // A stored 5 is refused here, before the patch size is read and before settings changes.
        SerializeSetting(archive, stored.WtaK, IsWtaK);
        SerializeSetting(archive, stored.PatchSize, IsPositiveCount);
        settings = stored;
    }

private:
    struct CSettings {
        int WtaK = 2;
        int PatchSize = 31;
    } settings;
};

// Counts and sigma must be above zero, while the two thresholds may be zero.
class CSIFTDetectorParams : public ISIFTDetectorParams {
public:
    int GetMaxPointsCount() const override { return settings.MaxPointsCount; }
    void SetMaxPointsCount(int count) override
    {
        BObjAssert(IsPositiveCount(count));
        settings.MaxPointsCount = count;
    }
    int GetOctaveLayersCount() const override { return settings.OctaveLayersCount; }
    void SetOctaveLayersCount(int count) override
    {
        BObjAssert(IsPositiveCount(count));
        settings.OctaveLayersCount = count;
    }
    double GetContrastThreshold() const override { return settings.ContrastThreshold; }
    void SetContrastThreshold(double threshold) override
    {
        // Zero is allowed, unlike for the counts and sigma.
        BObjAssert(IsNotNegative(threshold));
        settings.ContrastThreshold = threshold;
    }
    double GetEdgeThreshold() const override { return settings.EdgeThreshold; }
    void SetEdgeThreshold(double threshold) override
    {
        BObjAssert(IsNotNegative(threshold));
        settings.EdgeThreshold = threshold;
    }
    double GetSigma() const override { return settings.Sigma; }
    void SetSigma(double sigma) override
    {
        BObjAssert(IsPositiveValue(sigma));
        settings.Sigma = sigma;
    }

    // Version 1 (0 is read the same way): max points, octave layers (ints), contrast threshold, edge
    // threshold, sigma (doubles).
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(1);
        CSettings stored = settings;
        SerializeSetting(archive, stored.MaxPointsCount, IsPositiveCount);
        SerializeSetting(archive, stored.OctaveLayersCount, IsPositiveCount);
        // The two thresholds use the predicate that admits zero, matching their setters;
        // IsPositiveValue would refuse archives holding a zero that a setter had accepted.
        SerializeSetting(archive, stored.ContrastThreshold, IsNotNegative);
        SerializeSetting(archive, stored.EdgeThreshold, IsNotNegative);
        SerializeSetting(archive, stored.Sigma, IsPositiveValue);
        settings = stored;
    }

private:
    struct CSettings {
        int MaxPointsCount = 2000;
        int OctaveLayersCount = 3;
        double ContrastThreshold = 0.04;
        double EdgeThreshold = 10.0;
        double Sigma = 1.6;
    } settings;
};

// The header declares only interfaces; these names connect them to the classes above and must
// match the ones listed there.
BOBJ_REGISTER_CLASS(CAKAZEDetectorParams, u"Image.Analysis.AKAZEDetectorParams");
BOBJ_REGISTER_CLASS(CBriskDetectorParams, u"Image.Analysis.BRISKDetectorParams");
BOBJ_REGISTER_CLASS(CORBDetectorParams, u"Image.Analysis.ORBDetectorParams");
BOBJ_REGISTER_CLASS(CORBExtractorParams, u"Image.Analysis.ORBExtractorParams");
BOBJ_REGISTER_CLASS(CSIFTDetectorParams, u"Image.Analysis.SIFTDetectorParams");

} // namespace Image

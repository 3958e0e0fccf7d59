#include "features/TARFDetectorParams.h"
#include "features/StoredSettings.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"

namespace Image {

class CTARFDetectorParams : public ITARFDetectorParams {
public:
    int GetMaxPointsCount() const override { return maxPointsCount; }
    void SetMaxPointsCount(int count) override
    {
        BObjAssert(count > 0);
        maxPointsCount = count;
    }
    int GetDetectorKind() const override { return detectorKind; }
    void SetDetectorKind(int kind) override { detectorKind = kind; }
    int GetCentralPointsCount() const override { return centralPointsCount; }
    void SetCentralPointsCount(int count) override
    {
        BObjAssert(count > 0);
        centralPointsCount = count;
    }
    int GetMaxNeighboursCount() const override { return maxNeighboursCount; }
    void SetMaxNeighboursCount(int count) override
    {
        BObjAssert(count >= 2);
        maxNeighboursCount = count;
    }
    bool GetSmoothNeighbourPlane() const override { return smoothNeighbourPlane; }
    void SetSmoothNeighbourPlane(bool smooth) override { smoothNeighbourPlane = smooth; }
    bool GetPadImageBorders() const override { return padImageBorders; }
    void SetPadImageBorders(bool pad) override { padImageBorders = pad; }

    // Version 3 (0 to 2 are read): max points count (int), detector kind
    // (compact, from version 2; kind 0 before), central points count, max
    // neighbours count (ints), smooth neighbour plane (bool), pad image
    // borders (bool, from version 3; false before). Loaded values are taken
    // as they stand; a failed load changes nothing.
    void Serialize(BObj::CArchive& archive) override
    {
        const int version = archive.SerializeVersion(3, 0);
        CTARFDetectorParams values = *this;
        archive.Serialize(values.maxPointsCount);
        if(version >= 2) {
            SerializeSmallSetting(archive, values.detectorKind);
        } else {
            values.detectorKind = 0;
        }
        archive.Serialize(values.centralPointsCount);
        archive.Serialize(values.maxNeighboursCount);
        archive.Serialize(values.smoothNeighbourPlane);
        if(version >= 3) {
            archive.Serialize(values.padImageBorders);
        } else {
            values.padImageBorders = false;
        }
        *this = values;
    }

private:
    int maxPointsCount = 2500;
    int detectorKind = 0;
    int centralPointsCount = 1000;
    int maxNeighboursCount = 7;
    bool smoothNeighbourPlane = true;
    bool padImageBorders = true;
};

BOBJ_REGISTER_CLASS(CTARFDetectorParams, u"Image.Analysis.TARFDetectorParams");

} // namespace Image

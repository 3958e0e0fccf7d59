// Both text detectors' small test networks, saved under their model names
// in one temporary shared-files folder (the only root while the object lives).
#pragma once
#include "CraftTestNetwork.h"
#include "TextDetectorNetworks.h"

namespace TextDetectTest {

class CBothDetectorNetworks {
public:
    CBothDetectorNetworks()
    {
        models.SaveFASTTextNetwork(Image::CFASTTextMataparms());
        Image::Cnn::CStorageBuilder craft;
        CraftTest::AddCraftNetwork(craft, Image::CCRAFTMetaparams());
        craft.SaveToFile(models.PathOf(CraftTest::CCraftModelFolder::ModelFile()));
    }

private:
    CDetectorModelFolder models;
};

} // namespace TextDetectTest

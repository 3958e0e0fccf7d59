// Registration of the library's own layer classes by their layer names.
#include "vexml/ActivationLayers.h"
#include "vexml/ConvLayer.h"
#include "vexml/FullyConnectedLayer.h"
#include "vexml/PoolingLayers.h"
#include "vexml/Registration.h"
#include "vexml/SourceLayer.h"

namespace VexML {

namespace {

// One factory per layer class, all with the same signature, so that their addresses can be
// registered. A layer class must be constructible from the math engine alone; the new layer gets
// no name or settings here, and its owner or its Serialize has to supply them.
template<class T>
BObj::CPtr<CBaseLayer> createLayer(IMathEngine& mathEngine)
{
    return BObj::CPtr<CBaseLayer>(new T(mathEngine));
}

// Each entry ties a class to its own ClassName and to the factory made for it. A new layer class
// needs its header above and an entry here; the name, the class and the factory argument must
// agree.
VEXML_REGISTER_LAYER(CSourceLayer, CSourceLayer::ClassName, &createLayer<CSourceLayer>);
VEXML_REGISTER_LAYER(CSinkLayer, CSinkLayer::ClassName, &createLayer<CSinkLayer>);
VEXML_REGISTER_LAYER(CConvLayer, CConvLayer::ClassName, &createLayer<CConvLayer>);
VEXML_REGISTER_LAYER(CFullyConnectedLayer, CFullyConnectedLayer::ClassName, &createLayer<CFullyConnectedLayer>);
VEXML_REGISTER_LAYER(CReLULayer, CReLULayer::ClassName, &createLayer<CReLULayer>);
VEXML_REGISTER_LAYER(CLeakyReLULayer, CLeakyReLULayer::ClassName, &createLayer<CLeakyReLULayer>);
VEXML_REGISTER_LAYER(CSigmoidLayer, CSigmoidLayer::ClassName, &createLayer<CSigmoidLayer>);
VEXML_REGISTER_LAYER(CTanhLayer, CTanhLayer::ClassName, &createLayer<CTanhLayer>);
VEXML_REGISTER_LAYER(CSoftmaxLayer, CSoftmaxLayer::ClassName, &createLayer<CSoftmaxLayer>);
VEXML_REGISTER_LAYER(CMaxPoolingLayer, CMaxPoolingLayer::ClassName, &createLayer<CMaxPoolingLayer>);
VEXML_REGISTER_LAYER(CMeanPoolingLayer, CMeanPoolingLayer::ClassName, &createLayer<CMeanPoolingLayer>);
VEXML_REGISTER_LAYER(CUpsampling2DLayer, CUpsampling2DLayer::ClassName, &createLayer<CUpsampling2DLayer>);
VEXML_REGISTER_LAYER(CConcatChannelsLayer, CConcatChannelsLayer::ClassName, &createLayer<CConcatChannelsLayer>);

} // namespace

} // namespace VexML

#pragma once

#include "framework/audio/PluginProcessor.h"

namespace gsc
{

/** The pedal board's parts of a processor: the effect chain, the forwarding manager (from
    `forwarding`, or without it the generic one giving every block twelve of 500 slots), the preset
    manager linked to the chain's dirty mark, and the state holder over all of them. */
cmn::PluginProcessor::PartCreators makeProcessorParts (cmn::PluginProcessor::ForwardingManagerCreator forwarding = {});

} // namespace gsc

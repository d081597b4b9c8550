/*
 * Constructs the fixed exit node with only on/off parameters and one Audio input port.
 */
#include "pedalboard/graph/OutputProcessor.h"

namespace gsc
{

OutputProcessor::OutputProcessor (juce::UndoManager* undoManager)
    : EffectBase ({}, createOnOffParameterList(), { Audio }, {}, undoManager)
{
}

} // namespace gsc

/*
 * Constructs the fixed entry node with only on/off parameters and one Audio output port.
 */
#include "pedalboard/graph/InputProcessor.h"

namespace gsc
{

InputProcessor::InputProcessor (juce::UndoManager* undoManager)
    : EffectBase ({}, createOnOffParameterList(), {}, { Audio }, undoManager)
{
}

} // namespace gsc

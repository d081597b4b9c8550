#pragma once

#include "pedalboard/blocks/CleanGain.h"
#include "pedalboard/graph/InputProcessor.h"
#include "pedalboard/graph/OutputProcessor.h"
#include "plugin_base/presets/PresetBlob.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

/** Stored graphs ("effect_chain" elements) of clean-gain blocks with connections no editor would
    make: fan-out that multiplies the render pass's work, duplicates, thousands of pairs.
    Destination -1 is the output node; source -1 the input node. */
namespace hostileGraphs
{
using Edge = std::pair<int, int>; // source, destination

/** The text of `blocks` gain blocks and the input node's and blocks' port 0 connections, in the
    order given (each written as connection_j / connection_end_j = destination, port 0). Written
    as text: parsing it is then the first to meet its attribute names, as the product's parse of
    a file from outside is (JUCE keeps every name it parses in a process-wide pool). */
inline juce::String graphText (int blocks, const std::vector<Edge>& edges)
{
    juce::MemoryOutputStream text;
    text << "<effect_chain>";
    auto addNode = [&] (const char* uid, int source) {
        text << "<effect uid=\"" << uid << "\" inst=\"" << (source >= 0 ? source : -1) << "\" name=\"\">";
        int j = 0;
        for (const auto& [from, to] : edges)
            if (from == source)
            {
                text << (j == 0 ? "<port_0" : "") << " connection_" << j << "=\"" << to << "\" connection_end_" << j << "=\"0\"";
                ++j;
            }
        text << (j > 0 ? "/>" : "") << "</effect>";
    };
    for (int i = 0; i < blocks; ++i)
        addNode (gsc::CleanGain::typeUid, i);
    addNode (gsc::InputProcessor::typeUid, -1);
    addNode (gsc::OutputProcessor::typeUid, -2);
    text << "</effect_chain>";
    return text.toString();
}

/** graphText as an element. */
inline std::unique_ptr<juce::XmlElement> graph (int blocks, const std::vector<Edge>& edges)
{
    return juce::parseXML (graphText (blocks, edges));
}

/** input -> 0; block i -> i + 1 and i + 2 (the output node past the last block). */
inline std::unique_ptr<juce::XmlElement> lattice (int blocks)
{
    std::vector<Edge> edges { { -1, 0 } };
    for (int i = 0; i < blocks; ++i)
        for (const int to : { i + 1, i + 2 })
            if (to < blocks)
                edges.emplace_back (i, to);
            else if (to == blocks)
                edges.emplace_back (i, -1);
    return graph (blocks, edges);
}

/** input -> 0 -> 1 -> ... -> output, every block connected twice to the next. */
inline std::unique_ptr<juce::XmlElement> doubledChain (int blocks)
{
    std::vector<Edge> edges { { -1, 0 } };
    for (int i = 0; i < blocks; ++i)
        for (int twice = 0; twice < 2; ++twice)
            edges.emplace_back (i, i + 1 < blocks ? i + 1 : -1);
    return graph (blocks, edges);
}

/** A ring of blocks, each connected to the next two around it; the last also to the output. */
inline std::unique_ptr<juce::XmlElement> fanOutCycle (int blocks)
{
    std::vector<Edge> edges { { -1, 0 } };
    for (int i = 0; i < blocks; ++i)
    {
        edges.emplace_back (i, (i + 1) % blocks);
        edges.emplace_back (i, (i + 2) % blocks);
    }
    edges.emplace_back (blocks - 1, -1);
    return graph (blocks, edges);
}

/** The input node connected to the output node `times` times over. */
inline std::vector<Edge> repeatedConnectionEdges (int times)
{
    return std::vector<Edge> ((size_t) times, Edge { -1, -1 });
}

inline std::unique_ptr<juce::XmlElement> repeatedConnection (int times)
{
    return graph (0, repeatedConnectionEdges (times));
}

/** One block; the input node's port 0 holds `pairs` connections, alternately to it and to the
    output node. */
inline std::vector<Edge> manyPairsEdges (int pairs)
{
    std::vector<Edge> edges;
    for (int j = 0; j < pairs; ++j)
        edges.emplace_back (-1, j % 2 == 0 ? 0 : -1);
    edges.emplace_back (0, -1);
    return edges;
}

inline std::unique_ptr<juce::XmlElement> manyPairs (int pairs)
{
    return graph (1, manyPairsEdges (pairs));
}

/** A host state chunk: `state` (a processor's whole state) with its graph replaced by the
    stored graph `chainText`, which is never parsed here. */
inline juce::MemoryBlock withGraph (const juce::XmlElement& state, const juce::String& chainText)
{
    juce::XmlElement copy (state);
    if (auto* old = copy.getChildByName ("effect_chain"))
        copy.replaceChildElement (old, new juce::XmlElement ("hostile_graph_here"));
    const auto text = copy.toString().replace ("<hostile_graph_here/>", chainText);
    juce::MemoryBlock chunk;
    kvb::writePresetBlob (text, chunk);
    return chunk;
}

inline juce::MemoryBlock withGraph (const juce::XmlElement& state, std::unique_ptr<juce::XmlElement> chain)
{
    return withGraph (state, chain->toString (juce::XmlElement::TextFormat().withoutHeader()));
}
} // namespace hostileGraphs

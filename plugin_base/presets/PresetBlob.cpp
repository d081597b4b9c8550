#include "plugin_base/presets/PresetBlob.h"

#include "plugin_base/io/BoundedXml.h"

#include <cstring>

namespace kvb
{

namespace
{
void writeBlob (const void* text, size_t size, juce::MemoryBlock& dest)
{
    juce::MemoryOutputStream out (dest, true);
    out.write (presetBlob::magic, sizeof (presetBlob::magic));
    out.writeShort (1);
    out.writeInt ((int) (juce::uint32) size);

    {
        juce::GZIPCompressorOutputStream zip (out, 5, 15);
        zip.write (text, size);
        zip.flush();
    }
    out.flush();
}
} // namespace

void writePresetBlob (const juce::XmlElement& element, juce::MemoryBlock& dest)
{
    juce::MemoryOutputStream text;
    element.writeTo (text);
    writeBlob (text.getData(), text.getDataSize(), dest);
}

void writePresetBlob (const juce::String& xmlText, juce::MemoryBlock& dest)
{
    writeBlob (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8(), dest);
}

juce::String readPresetBlobText (const juce::MemoryBlock& block, size_t maxTextBytes, bool* overLimit)
{
    maxTextBytes = std::min (maxTextBytes, presetBlob::maxTextSize);
    const auto refuseAsTooLarge = [overLimit]
    {
        if (overLimit != nullptr)
            *overLimit = true;
        return juce::String();
    };

    const auto size = block.getSize();
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    const bool hasMagic = size >= sizeof (presetBlob::magic)
                          && std::memcmp (bytes, presetBlob::magic, sizeof (presetBlob::magic)) == 0;
    if (! hasMagic)
        return size <= maxTextBytes ? juce::String::createStringFromData (bytes, (int) size) : refuseAsTooLarge();

    // A damaged header or an absurd length gives the empty text, which no parse accepts.
    if (size < presetBlob::headerSize)
        return {};

    const auto announced = (size_t) juce::ByteOrder::littleEndianInt (bytes + 6);
    // Judged before a byte is inflated; the loop below never inflates past what was announced.
    if (announced > maxTextBytes)
        return refuseAsTooLarge();

    juce::MemoryInputStream compressed (bytes + presetBlob::headerSize, size - presetBlob::headerSize, false);
    juce::GZIPDecompressorInputStream inflater (compressed);

    // Grow with what inflation actually yields rather than trusting the announced length.
    juce::MemoryBlock text;
    size_t produced = 0;
    while (produced < announced)
    {
        const auto chunk = std::min<size_t> (announced - produced, 65536);
        text.ensureSize (produced + chunk);
        const auto got = inflater.read (static_cast<char*> (text.getData()) + produced, (int) chunk);
        if (got <= 0)
            break;
        produced += (size_t) got;
    }

    // A stream that ends before the announced length is a damaged blob, whatever it held.
    if (produced != announced)
        return {};

    return juce::String::createStringFromData (text.getData(), (int) produced);
}

std::unique_ptr<juce::XmlElement> parsePresetBlob (const juce::MemoryBlock& block, size_t maxTextBytes, bool* overLimit)
{
    const auto text = readPresetBlobText (block, maxTextBytes, overLimit);
    if (text.isEmpty())
        return nullptr;
    return BoundedXml::parse (text);
}

} // namespace kvb

#include "framework/standalone/StndlPropertiesFile.h"

#include "framework/resources/SettingsFile.h"
#include "plugin_base/io/BoundedXml.h"
#include "plugin_base/io/RegularFile.h"

namespace cmn
{
namespace
{
constexpr int keptDamagedCopies = 5;

/** A value as JUCE's properties file takes it from its XML: a child element's single-line
    text, else the "val" attribute. */
juce::String valueOf (const juce::XmlElement& e)
{
    if (const auto* child = e.getFirstChildElement())
        return child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return e.getStringAttribute ("val");
}

bool isCoordinate (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty() || t.length() > 7 || ! t.trimCharactersAtStart ("-").containsOnly ("0123456789"))
        return false;
    return std::abs (t.getIntValue()) <= StndlPropertiesFile::maxCoordinate;
}

/** A window position nobody could have had is forgotten (the window is centred instead); the
    rest of the file is kept. */
void dropImpossiblePositions (juce::PropertiesFile& file, juce::StringArray& report)
{
    for (const auto* key : { "windowX", "windowY" })
        if (file.containsKey (key) && ! isCoordinate (file.getValue (key)))
        {
            report.add (juce::String ("window position out of range, forgotten: ") + key + "=" + file.getValue (key).substring (0, 40));
            file.removeValue (key);
        }
}
} // namespace

bool StndlPropertiesFile::isUsable (const juce::XmlElement& xml)
{
    if (! xml.hasTagName ("PROPERTIES"))
        return false;
    int keys = 0;
    for (const auto* e : xml.getChildWithTagNameIterator ("VALUE"))
    {
        // JUCE parses every value again when it saves, to store XML values as elements.
        if (++keys > maxKeys || kvb::BoundedXml::measureDepth (valueOf (*e)) < 0)
            return false;
    }
    return true;
}

StndlPropertiesFile::Opened StndlPropertiesFile::open (const juce::PropertiesFile::Options& options)
{
    Opened result;
    const auto path = options.getDefaultFile();
    auto readOnly = options;
    readOnly.doNotSave = true;

    if (! kvb::RegularFile::existsAtAll (path))
    {
        if (const auto made = path.getParentDirectory().createDirectory(); made.failed())
            result.report.add ("its folder cannot be made (" + made.getErrorMessage() + "): "
                               + path.getParentDirectory().getFullPathName() + "; the settings are kept in memory only");
        result.file = std::make_unique<juce::PropertiesFile> (path, options);
        return result;
    }

    // The path itself, the regular file a link of it names in the same folder, or nothing.
    const auto target = kvb::RegularFile::writeTargetFor (path);

    juce::MemoryBlock bytes;
    const auto status = kvb::RegularFile::read (path, kvb::BoundedXml::maxFileSize, bytes);
    std::unique_ptr<juce::XmlElement> xml;
    if (status == kvb::RegularFile::Status::ok)
        xml = kvb::BoundedXml::parseBytes (bytes.getData(), bytes.getSize());

    if (xml != nullptr && isUsable (*xml))
    {
        if (target != juce::File())
        {
            // JUCE reads the file again: the one just checked.
            result.file = std::make_unique<juce::PropertiesFile> (target, options);
        }
        else
        {
            // A link to a file elsewhere: its values are used, the link and the file stay.
            result.file = std::make_unique<juce::PropertiesFile> (juce::File(), readOnly);
            for (const auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                if (const auto name = e->getStringAttribute ("name"); name.isNotEmpty())
                    result.file->getAllProperties().set (name, valueOf (*e));
            result.report.add ("the settings file is a link to a file outside its folder; it is read, never written: "
                               + path.getFullPathName());
        }
        dropImpossiblePositions (*result.file, result.report);
        return result;
    }

    const auto why = status != kvb::RegularFile::Status::ok
                         ? juce::String (kvb::RegularFile::describe (status))
                         : "not a usable properties document of at most " + juce::String (maxKeys) + " keys";
    result.report.add ("the settings file cannot be used (" + why + "): " + path.getFullPathName());

    if (target == juce::File())
    {
        result.report.add ("it is a link to no regular file in its folder: left alone, and nothing is saved");
        result.file = std::make_unique<juce::PropertiesFile> (juce::File(), readOnly);
        return result;
    }

    const auto copy = moveAsideAsDamaged (target, target.getSiblingFile (target.getFileName() + "_damaged"), keptDamagedCopies);
    if (copy == juce::File())
    {
        // Never overwrite what could not be moved: the session runs on defaults, unsaved.
        result.report.add ("it could not be moved aside: left alone, and nothing is saved");
        result.file = std::make_unique<juce::PropertiesFile> (juce::File(), readOnly);
        return result;
    }
    result.report.add ("moved aside to " + copy.getFullPathName());
    result.file = std::make_unique<juce::PropertiesFile> (target, options);
    return result;
}

} // namespace cmn

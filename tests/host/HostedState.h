#pragma once

// The plug-in's own state as the programs here that are built on JUCE handle it: the picture a state names, and the
// own state inside the text that Lv2Player saves and restores.

#include <JuceHeader.h>

#include <memory>
#include <string>

namespace host
{
/** Names the picture in the plug-in's own state, as a session that a host saved with that picture names it. */
inline void namePicture (juce::XmlElement& own, const juce::File& picture)
{
    auto* node = own.getChildByName ("ImagePath");
    if (node == nullptr)
        node = own.createNewChildElement ("ImagePath");

    node->setAttribute ("path", picture.getFullPathName());
}

/** The plug-in's own state inside what Lv2Player::saveState gave (the framework's LV2 wrapper stores its own base64
    text of the plug-in's binary state); nullptr when it holds none. */
inline std::unique_ptr<juce::XmlElement> lv2OwnState (const std::string& saved)
{
    juce::MemoryBlock bytes;
    if (!bytes.fromBase64Encoding (juce::String (saved)))
        return nullptr;

    return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
}

/** What Lv2Player::restoreState takes for that own state. */
inline std::string lv2SavedState (const juce::XmlElement& own)
{
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (own, bytes);
    return bytes.toBase64Encoding().toStdString();
}
} // namespace host

#pragma once

// The plug-in's window. It reads its processor and never the reverse.
// Thread: message.

#include <juce_audio_processors/juce_audio_processors.h>

class QuorvellePlugin;

class QuorvelleEditor : public juce::AudioProcessorEditor {
public:
    explicit QuorvelleEditor(QuorvellePlugin& processor);

    void paint(juce::Graphics& g) override;

private:
    QuorvellePlugin& processor_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvelleEditor)
};

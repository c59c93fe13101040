#include "plugin/PluginEditor.h"

#include "plugin/PluginProcessor.h"

QuorvelleEditor::QuorvelleEditor(QuorvellePlugin& processor)
    : juce::AudioProcessorEditor(processor), processor_(processor) {
    setSize(320, 120);
}

void QuorvelleEditor::paint(juce::Graphics& g) {
    g.fillAll(juce::Colour(0xff1c1c1e));
    g.setColour(juce::Colours::white);
    g.setFont(20.0f);
    g.drawFittedText(processor_.getName(), getLocalBounds(), juce::Justification::centred, 1);
}

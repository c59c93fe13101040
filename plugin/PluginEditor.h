#pragma once

// The plug-in's window: the wordmark (a button that shows the application, or starts it), one
// status sentence about the link and the learned waveform, the track's name, the version and,
// only while linked to the second front end and not to the application, a Learn button. It
// reads its processor five times a second and never the reverse.
// Thread: message.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class QuorvellePlugin;

class QuorvelleEditor : public juce::AudioProcessorEditor, private juce::Timer {
public:
    static constexpr juce::uint32 kBg = 0xFF101216;
    static constexpr juce::uint32 kBlue = 0xFF4169E1;
    static constexpr juce::uint32 kGreen = 0xFF2EC27D;
    static constexpr juce::uint32 kOrange = 0xFFF29926;
    static constexpr juce::uint32 kText = 0xFFE8EBED;
    static constexpr juce::uint32 kDimText = 0xFF99A1AB;
    static constexpr juce::uint32 kBorder = 0x14FFFFFF;
    static constexpr juce::uint32 kConnecting = 0xFFD3D3D3;  // the framework's light grey

    explicit QuorvelleEditor(QuorvellePlugin& processor);
    ~QuorvelleEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Reads the processor into the labels and the Learn button (the timer's work).
    void updateUI();

    // The wordmark's click: "show_ui" to the application, or start it when no connection takes
    // the line.
    void openApplication();

    // What tests look at.
    juce::String statusText() const { return statusLabel_.getText(); }
    juce::Colour statusColour() const {
        return statusLabel_.findColour(juce::Label::textColourId);
    }
    juce::String trackText() const { return trackLabel_.getText(); }
    const juce::TextButton& learnButton() const { return learnButton_; }

    // The button that draws nothing over the painted wordmark; shows its tip after 1 s of
    // hovering.
    // (juce::Button is a SettableTooltipClient already.)
    class LogoButton : public juce::Button {
    public:
        LogoButton();
        void mouseEnter(const juce::MouseEvent& e) override;
        void mouseExit(const juce::MouseEvent& e) override;
        void paintButton(juce::Graphics&, bool, bool) override {}

        std::function<void()> onHoverTip;
        std::function<void()> onHoverEnd;

    private:
        int hoverToken_ = 0;
    };

    // A label drawn on one line, or two split at a good place.
    class StatusLabel : public juce::Label {
    public:
        void paint(juce::Graphics& g) override;
    };

    // Buttons: the primary one filled in blue, the others outlined.
    class QVLookAndFeel : public juce::LookAndFeel_V4 {
    public:
        void drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                  const juce::Colour& backgroundColour, bool highlighted,
                                  bool down) override;
        void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted,
                            bool down) override;
    };

private:
    void timerCallback() override { updateUI(); }
    void showLogoTip();

    QuorvellePlugin& processor_;
    std::unique_ptr<QVLookAndFeel> lookAndFeel_;
    juce::TooltipWindow tooltipWindow_{nullptr, 0};
    LogoButton logoButton_;
    StatusLabel statusLabel_;
    juce::TextButton learnButton_;
    juce::Label trackLabel_;
    juce::Label versionLabel_;
    juce::Image wordmark_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvelleEditor)
};

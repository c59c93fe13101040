/*
 * Draws the plugin's window and shows the processor's state in it. The constructor fills it once
 * through updateUI() and then starts a 5 Hz timer; updateUI() turns the state of the link, the
 * learning and the conversation into a status text, a learn button and a track line. Clicks go the
 * other way: the learn button calls the processor, the logo sends a command over the link or
 * starts the application. paint() and resized() each work out the height of the top row, so a
 * change to one needs the same change in the other.
 */
#include "plugin/PluginEditor.h"

#include <algorithm>

#include "plugin/PluginProcessor.h"
#include "plugin/core/AppLauncher.h"
#include "plugin/core/EditorStatus.h"

namespace {

constexpr int kWidth = 456;
constexpr int kHeight = 128;
constexpr int kMargin = 10;
constexpr int kErrorShownMs = 6000;
constexpr int kTipDelayMs = 1000;
constexpr const char* kShowUi = "{\"type\":\"show_ui\"}";

// No default case, so a compiler can warn when a new tone is left out; plain falls to the return
// at the end.
juce::Colour toneColour(quorvelle::StatusTone tone) {
    switch (tone) {
        case quorvelle::StatusTone::linked:
            return juce::Colour(QuorvelleEditor::kGreen);
        case quorvelle::StatusTone::connecting:
            return juce::Colour(QuorvelleEditor::kConnecting);
        case quorvelle::StatusTone::attention:
            return juce::Colour(QuorvelleEditor::kOrange);
        case quorvelle::StatusTone::plain:
            break;
    }
    return juce::Colour(QuorvelleEditor::kText);
}

// The product's wordmark, drawn once and kept in the image cache. The picture leaves a margin on
// its left, which the window's paint pushes out of the content area.
juce::Image wordmarkImage() {
    constexpr juce::int64 kHash = 0x51564c574d41524bLL;  // "QVLWMARK"
    // The cache is shared by all windows in the process. It may drop a picture that has gone
    // unused for a while, which is then drawn again here.
    juce::Image image = juce::ImageCache::getFromHashCode(kHash);
    if (image.isValid()) return image;
    image = juce::Image(juce::Image::ARGB, 600, 240, true);
    {
        // The context ends with this block, so the drawing is finished before the image enters the
        // cache.
        juce::Graphics g(image);
        // Visible in the window: about 22 % to 85 % of the picture's width.
        const juce::Rectangle<float> text(150.0f, 40.0f, 340.0f, 160.0f);
        g.setColour(juce::Colour(QuorvelleEditor::kBlue));
        // The bar starts at 120 + 38 = 158, under the text: trimming 20 from the bottom of the
        // text's box lifts its centre from 120 to 110.
        g.fillRoundedRectangle(text.getX(), text.getCentreY() + 38.0f, 64.0f, 10.0f, 5.0f);
        g.setColour(juce::Colour(QuorvelleEditor::kText));
        g.setFont(juce::Font(64.0f, juce::Font::bold));
        g.drawText("Quorvelle", text.withTrimmedBottom(20.0f), juce::Justification::centredLeft,
                   false);
    }
    juce::ImageCache::addImageToCache(image, kHash);
    return image;
}

}  // namespace

// ---- LogoButton ----

QuorvelleEditor::LogoButton::LogoButton() : juce::Button("Open Quorvelle") {
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

// The delayed call cannot be cancelled, so it checks whether its hover is still the current one.
// Entering sets the token to 1 and leaving to 2; the first call then finds 2 instead of 1 and
// shows nothing. The SafePointer covers a button deleted during the delay.
void QuorvelleEditor::LogoButton::mouseEnter(const juce::MouseEvent& e) {
    juce::Button::mouseEnter(e);
    const int token = ++hoverToken_;
    juce::Component::SafePointer<LogoButton> self(this);
    juce::Timer::callAfterDelay(kTipDelayMs, [self, token] {
        if (self == nullptr || self->hoverToken_ != token) return;
        if (self->onHoverTip) self->onHoverTip();
    });
}

void QuorvelleEditor::LogoButton::mouseExit(const juce::MouseEvent& e) {
    juce::Button::mouseExit(e);
    // Makes a pending tip stale. The end of the hover is reported even if no tip was shown yet.
    ++hoverToken_;
    if (onHoverEnd) onHoverEnd();
}

// ---- StatusLabel ----

void QuorvelleEditor::StatusLabel::paint(juce::Graphics& g) {
    const juce::Font font = getFont();
    g.setFont(font);
    g.setColour(findColour(juce::Label::textColourId));
    const float width = static_cast<float>(getWidth());
    const auto lines = quorvelle::splitAtSentence(
        getText().toStdString(), width, [&font](std::string_view text) {
            // The view need not end in a zero byte, so its length is passed along.
            return font.getStringWidthFloat(
                juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
        });
    // The lines are centred as one block: two lines at font height 11 in a label 44 high take 2 *
    // 13.75 = 27.5, so the first starts at 8.25.
    const float lineHeight = font.getHeight() * 1.25f;
    float top = (static_cast<float>(getHeight()) - static_cast<float>(lines.size()) * lineHeight) /
                2.0f;
    for (const std::string& line : lines) {
        g.drawText(juce::String::fromUTF8(line.c_str()),
                   juce::Rectangle<float>(0.0f, top, width, lineHeight),
                   juce::Justification::centred, false);
        top += lineHeight;
    }
}

// ---- QVLookAndFeel ----

void QuorvelleEditor::QVLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                          const juce::Colour&, bool highlighted,
                                                          bool down) {
    const auto bounds = button.getLocalBounds().toFloat();
    constexpr float kRadius = 4.0f;
    // The constructor sets this property on the learn button. A disabled primary button skips the
    // fill and gets the outline like the others.
    const bool primary = static_cast<bool>(button.getProperties()["primary"]);
    if (primary && button.isEnabled()) {
        juce::Colour fill(kBlue);
        if (down) {
            fill = fill.darker(0.25f);
        } else if (highlighted) {
            fill = fill.brighter(0.12f);
        }
        g.setColour(fill);
        g.fillRoundedRectangle(bounds, kRadius);
        return;
    }
    if (down || highlighted) {
        g.setColour(juce::Colours::white.withAlpha(down ? 0.1f : 0.05f));
        g.fillRoundedRectangle(bounds, kRadius);
    }
    g.setColour(juce::Colour(kBorder));
    // A stroke one pixel wide is centred on its path, so half a pixel of inset keeps it sharp and
    // inside the bounds. The max() keeps a tiny button from getting a negative size.
    g.drawRoundedRectangle(bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                           std::max(bounds.getWidth() - 1.0f, 0.0f),
                           std::max(bounds.getHeight() - 1.0f, 0.0f), kRadius, 1.0f);
}

void QuorvelleEditor::QVLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button,
                                                    bool, bool) {
    const bool primary = static_cast<bool>(button.getProperties()["primary"]);
    g.setFont(juce::Font(primary ? 13.0f : 11.5f));
    // Tested before primary, since white text belongs on the blue fill, which a disabled button
    // does not have.
    if (!button.isEnabled()) {
        g.setColour(juce::Colour(kDimText).withAlpha(0.45f));
    } else {
        g.setColour(primary ? juce::Colours::white : juce::Colour(kDimText));
    }
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred,
               false);
}

// ---- QuorvelleEditor ----

QuorvelleEditor::QuorvelleEditor(QuorvellePlugin& processor)
    : juce::AudioProcessorEditor(processor),
      processor_(processor),
      lookAndFeel_(std::make_unique<QVLookAndFeel>()),
      wordmark_(wordmarkImage()) {
    // The children take this look through their parent, the learn button as soon as it is added.
    // The component does not own it.
    setLookAndFeel(lookAndFeel_.get());

    logoButton_.onClick = [this] { openApplication(); };
    logoButton_.onHoverTip = [this] { showLogoTip(); };
    logoButton_.onHoverEnd = [this] { tooltipWindow_.hideTip(); };

    statusLabel_.setJustificationType(juce::Justification::centred);
    statusLabel_.setFont(juce::Font(11.0f));
    statusLabel_.setColour(juce::Label::textColourId, juce::Colour(kText));

    learnButton_.getProperties().set("primary", true);
    learnButton_.onClick = [this] { processor_.startSelectionLearn(); };

    trackLabel_.setJustificationType(juce::Justification::centred);
    trackLabel_.setFont(juce::Font(10.5f));
    trackLabel_.setColour(juce::Label::textColourId, juce::Colour(kDimText));
    trackLabel_.setInterceptsMouseClicks(false, false);

    versionLabel_.setText("v1.0.1", juce::dontSendNotification);
    versionLabel_.setJustificationType(juce::Justification::centredRight);
    versionLabel_.setFont(juce::Font(9.5f));
    versionLabel_.setColour(juce::Label::textColourId, juce::Colour(kBlue).withAlpha(0.6f));
    versionLabel_.setInterceptsMouseClicks(false, false);

    // The learn button is left out here because updateUI() adds and removes it.
    addAndMakeVisible(logoButton_);
    addAndMakeVisible(statusLabel_);
    addAndMakeVisible(trackLabel_);
    addAndMakeVisible(versionLabel_);
    // Calls resized(), which also places the learn button while it has no parent, so it has its
    // bounds when it is added later.
    setSize(kWidth, kHeight);
    updateUI();
    startTimerHz(5);
}

QuorvelleEditor::~QuorvelleEditor() {
    stopTimer();
    // JUCE asserts when a look is destroyed while a component still uses it, so it is released
    // before the members go.
    setLookAndFeel(nullptr);
}

void QuorvelleEditor::paint(juce::Graphics& g) {
    g.fillAll(juce::Colour(kBg));
    if (!wordmark_.isValid()) return;
    const int r1 = std::min(std::max(getHeight() - 2 * kMargin, 0), 44);
    const int c = kMargin + r1 / 2;
    // The 600 by 240 picture is drawn at a quarter of its size. Its text box, which starts at 150,
    // lands at 37.5 - 23.5625, about 14 pixels from the window's left edge.
    g.drawImage(wordmark_, juce::Rectangle<float>(kMargin - 33.5625f, c - 30.0f, 150.0f, 60.0f),
                juce::RectanglePlacement::stretchToFit);
    g.setColour(juce::Colour(kBg));
    // Covers what the picture put into the left margin, so it has to come after the image.
    g.fillRect(0, c - 30, kMargin, 60);
}

void QuorvelleEditor::resized() {
    const int w = getWidth();
    const int h = getHeight();
    const int contentWidth = std::max(w - 2 * kMargin, 0);
    // Each row takes at most what the rows above it left, so no height goes negative. At a height
    // of 128, a is 108, the rows get 44, 40 and 16, and y3 is 94.
    const int a = std::max(h - 2 * kMargin, 0);
    const int r1 = std::min(a, 44);
    const int r2 = std::min(a - r1, 40);
    const int y3 = kMargin + r1 + r2;
    const int r3 = std::min(a - r1 - r2, 16);
    logoButton_.setBounds(kMargin, kMargin, 88, r1);
    // The 104 on the left and the 188 taken off the width keep the label's centre at w / 2: with w
    // = 456 it runs from 104 to 352, around 228.
    statusLabel_.setBounds(104, kMargin, contentWidth - 188, r1);
    trackLabel_.setBounds(kMargin, y3, contentWidth, r3);
    // Centred halfway between the middles of the top row and the track row: (32 + 102) / 2 - 14 =
    // 53 at the normal height.
    learnButton_.setBounds((w - 210) / 2, ((kMargin + r1 / 2) + (y3 + r3 / 2)) / 2 - 14, 210, 28);
    versionLabel_.setBounds(kMargin, h - std::min(h, 14), contentWidth, std::min(h, 14));
}

void QuorvelleEditor::updateUI() {
    quorvelle::IPCClient& link = processor_.link();
    const auto& conversation = processor_.conversation();

    quorvelle::StatusInputs in;
    in.learnState = processor_.learnState();
    in.stillConnecting = link.isStillConnecting();
    in.connected = link.isConnected();
    in.liveConnections = quorvelle::IPCClient::liveConnectionCount();
    in.bypassed = processor_.isBypassedInHost();
    in.stalled = processor_.isTransportStalled();
    in.learnError = conversation.recentSelectionLearnError(kErrorShownMs);
    in.storeRefusal = conversation.recentStoreRefusal(kErrorShownMs);
    in.host = processor_.hostWording();
    const quorvelle::StatusText status = quorvelle::editorStatus(in);
    statusLabel_.setFont(juce::Font(11.0f));
    statusLabel_.setColour(juce::Label::textColourId, toneColour(status.tone));
    // A label given the text it already has does not repaint, so frequent refreshes cost little.
    statusLabel_.setText(juce::String::fromUTF8(status.text.c_str()), juce::dontSendNotification);

    // Uses the learn state already read for the status, so text and button agree within one
    // refresh.
    const quorvelle::LearnButtonState learn =
        quorvelle::learnButtonState(link.isConnectedToLite(), link.isConnectedToPro(),
                                    in.learnState, conversation.segmentCount());
    if (learn.shown) {
        // The parent tells whether the button is in the window now, so it is added once per
        // appearance and not on each refresh.
        if (learnButton_.getParentComponent() == nullptr) addAndMakeVisible(learnButton_);
        learnButton_.setButtonText(juce::String::fromUTF8(learn.text.c_str()));
        learnButton_.setEnabled(learn.enabled);
    } else if (learnButton_.getParentComponent() != nullptr) {
        removeChildComponent(&learnButton_);
    }

    const std::string track = conversation.trackName();
    // An empty name clears the label instead of leaving a bare "Track: ".
    trackLabel_.setText(track.empty() ? juce::String() : "Track: " + juce::String::fromUTF8(track.c_str()),
                        juce::dontSendNotification);
}

void QuorvelleEditor::openApplication() {
    // When this returns false the application is started instead, and the command is not sent
    // again from here.
    if (processor_.link().sendCommandPreferPro(kShowUi)) return;
    // Started and waited for on a thread of its own, which refers to neither this window nor
    // the processor.
    quorvelle::applauncher::startApplicationInBackground([](const std::string& error) {
        juce::Logger::writeToLog("Quorvelle: " + juce::String::fromUTF8(error.c_str()));
    });
}

void QuorvelleEditor::showLogoTip() {
    const auto area = logoButton_.getScreenBounds();
    const juce::Point<int> p(area.getCentreX(), area.getBottom());
    tooltipWindow_.displayTip(p, "Open Quorvelle application");
    // displayTip() sizes the window to its text and picks a place itself, so the centring under
    // the logo has to follow it.
    tooltipWindow_.setTopLeftPosition(p.x - tooltipWindow_.getWidth() / 2, p.y + 6);
}

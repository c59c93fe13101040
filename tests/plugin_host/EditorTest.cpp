#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/SocketFolder.h"
#include "plugin/PluginEditor.h"
#include "plugin/core/AppLauncher.h"
#include "tests/plugin/LinkTestServer.h"
#include "tests/plugin_host/PluginHarness.h"

namespace quorvelle::test {
namespace {

std::unique_ptr<QuorvelleEditor> openEditor(PluginHarness& harness) {
    return std::unique_ptr<QuorvelleEditor>(
        dynamic_cast<QuorvelleEditor*>(harness.plugin().createEditor()));
}

// Updates the window until its status reads `text`.
bool statusBecomes(QuorvelleEditor& editor, const juce::String& text) {
    return eventually([&] {
        PluginHarness::pumpMessages(5);
        editor.updateUI();
        return editor.statusText() == text;
    });
}

TEST(Editor, LayoutAt456By128) {
    PluginHarness harness;
    auto editor = openEditor(harness);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 456, 128));
    // logo, status, track, version, in the order they were added.
    const juce::Rectangle<int> expected[] = {
        {10, 10, 88, 44}, {104, 10, 248, 44}, {10, 94, 436, 16}, {10, 114, 436, 14}};
    std::vector<juce::Rectangle<int>> bounds;
    for (juce::Component* child : editor->getChildren()) {
        if (dynamic_cast<juce::JUCESplashScreen*>(child) == nullptr) {
            bounds.push_back(child->getBounds());
        }
    }
    // No Learn button without the second front end.
    ASSERT_EQ(bounds.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(bounds[i], expected[i]) << i;
    EXPECT_EQ(editor->learnButton().getBounds(), juce::Rectangle<int>(123, 53, 210, 28));
}

TEST(Editor, StatusFollowsTheLinkAndTheTrack) {
    PluginHarness harness;
    auto editor = openEditor(harness);
    ASSERT_NE(editor, nullptr);
    // No application: connecting until both first attempts failed, then the orange sentence.
    ASSERT_TRUE(statusBecomes(*editor, "App not connected - click the logo to open it"));
    EXPECT_EQ(editor->statusColour(), juce::Colour(QuorvelleEditor::kOrange));

    const auto path = qv::socketfolder::socketPath("pro_ipc.sock");
    ASSERT_TRUE(path);
    LinkTestServer server(*path);
    const int fd = server.accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(server.send(fd, "{\"type\":\"welcome\"}\n"));
    ASSERT_TRUE(statusBecomes(*editor, "App connected"));
    EXPECT_EQ(editor->statusColour(), juce::Colour(QuorvelleEditor::kGreen));

    ASSERT_TRUE(server.send(fd, "{\"type\":\"learn_started\"}\n"));
    ASSERT_TRUE(statusBecomes(*editor, "Learning..."));
    ASSERT_TRUE(server.send(
        fd, "{\"type\":\"store_waveform\",\"band\":1,\"start\":0.0,\"samples\":[0.5]}\n"));
    ASSERT_TRUE(statusBecomes(*editor, "App connected - Waveform ready"));

    juce::AudioProcessor::TrackProperties track;
    track.name = "Dialog 1";
    harness.plugin().updateTrackProperties(track);
    editor->updateUI();
    EXPECT_EQ(editor->trackText(), "Track: Dialog 1");
    // The application hears of the name in "hello".
    bool hello = false;
    while (auto line = server.readLine(fd, std::chrono::milliseconds(500))) {
        if (*line == R"({"type":"hello","track":"Dialog 1","label":"","band":0})") hello = true;
    }
    EXPECT_TRUE(hello);
}

TEST(Editor, LogoShowsTheApplicationOrStartsIt) {
    const std::string home = std::getenv("HOME");
    const std::string marker = home + "/started";
    const std::string script = home + "/fake-app";
    std::filesystem::remove(marker);
    std::ofstream(script) << "#!/bin/sh\necho started > \"$HOME/started\"\n";
    ::chmod(script.c_str(), 0700);
    ::setenv("QV_TEST_APP_PATH", script.c_str(), 1);

    PluginHarness harness;
    auto editor = openEditor(harness);
    ASSERT_NE(editor, nullptr);
    // Without a connection the application is started.
    editor->openApplication();
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(marker); }));
    std::filesystem::remove(marker);

    // With the application linked, "show_ui" goes to it and nothing is started.
    const auto path = qv::socketfolder::socketPath("pro_ipc.sock");
    LinkTestServer server(*path);
    const int fd = server.accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(server.send(fd, "{\"type\":\"welcome\"}\n"));
    ASSERT_TRUE(eventually([&] { return harness.plugin().link().isConnectedToPro(); }));
    editor->openApplication();
    // The lines up to "show_ui", which a loaded machine may take seconds to send, then those
    // that follow it until half a second passes without one.
    bool showUi = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto line = server.readLine(fd, std::chrono::milliseconds(500));
        if (!line && showUi) break;
        if (line && *line == R"({"type":"show_ui"})") showUi = true;
    }
    EXPECT_TRUE(showUi);
    EXPECT_FALSE(std::filesystem::exists(marker));
    ::unsetenv("QV_TEST_APP_PATH");
}

// For a person to look at: build/test-output/plugin-editor.png.
TEST(Editor, SnapshotHeadless) {
    PluginHarness harness;
    auto editor = openEditor(harness);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(statusBecomes(*editor, "App not connected - click the logo to open it"));
    const juce::Image image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 2.0f);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 912);
    // The background, and the wordmark's text somewhere in the logo's area.
    // (The framework's splash screen shades the window slightly while it shows.)
    const juce::Colour background = image.getPixelAt(400, 200);
    const juce::Colour bg(QuorvelleEditor::kBg);
    EXPECT_NEAR(background.getRed(), bg.getRed(), 3);
    EXPECT_NEAR(background.getGreen(), bg.getGreen(), 3);
    EXPECT_NEAR(background.getBlue(), bg.getBlue(), 3);
    bool wordmark = false;
    for (int x = 20; x < 196 && !wordmark; ++x) {
        for (int y = 20; y < 108 && !wordmark; ++y) {
            wordmark = image.getPixelAt(x, y).getBrightness() > 0.5f;
        }
    }
    EXPECT_TRUE(wordmark);

    const std::filesystem::path folder = QV_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    juce::File file(juce::String((folder / "plugin-editor.png").string()));
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    juce::PNGImageFormat png;
    EXPECT_TRUE(png.writeImageToStream(image, out));
}

}  // namespace
}  // namespace quorvelle::test

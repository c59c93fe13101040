#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "tests/model/FollowFixture.h"

namespace qv::test {

// The model's side of the plug-in link on virtual time: lines to the plug-ins captured, the
// session watch scripted, diagnostic logging on.
class LinkLifecycleFixture : public FollowFixture {
protected:
    void SetUp() override {
        FollowFixture::SetUp();
        captureLines();
    }

    void after(double seconds) { clock.advance(std::llround(seconds * 1e9)); }

    // What the server runs on the main thread for each accepted connection.
    void accept() {
        model->pluginConnectionEstablished();
        model->reconcileReelsOnPluginConnect();
        model->pushLearnedStateToPlugins();
        clock.runDue();
    }
    // A state report of the master plug-in: contact.
    void contact() { model->updatePluginState("ready"); }

    static Reel reel(const std::string& path, double start, double duration = 60.0) {
        Reel r;
        r.id = Uuid::random();
        r.path = path;
        r.name = path;
        r.startSeconds = start;
        r.videoInfo.durationSeconds = duration;
        return r;
    }
    // Reels on a recording router and in the model; the lines this sent are forgotten.
    void loadReels(const std::vector<Reel>& reels) {
        if (!router) addRouter(0.0);
        router->reelList = reels;
        model->setReels(reels);
        sentLines.clear();
    }
    // A learned segment of `count` samples of 0.5 at 100 a second.
    void learn(int band, double start, size_t count) {
        model->loadPluginCache(std::vector<float>(count, 0.5f), 100.0, start, band);
    }

    std::vector<std::string> linesOf(std::string_view type) const {
        const std::string head = "{\"type\":\"" + std::string(type) + "\"";
        std::vector<std::string> lines;
        for (const std::string& line : sentLines)
            if (line.starts_with(head)) lines.push_back(line);
        return lines;
    }
    // The diagnostic lines that start with `prefix`.
    static std::vector<std::string> scrubWith(std::string_view prefix) {
        std::vector<std::string> lines;
        for (const std::string& line : scrubLines())
            if (line.starts_with(prefix)) lines.push_back(line);
        return lines;
    }
};

}  // namespace qv::test

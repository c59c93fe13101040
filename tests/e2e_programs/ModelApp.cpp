// The application's side of the end-to-end tests with the real model: the link server and its
// dispatch hand the plug-in's lines to a WaveformViewModel (no card, no MIDI port, no session
// watch), whose main thread runs here on a clock that follows the real one. What the model
// publishes is printed on standard output whenever it changes:
//   connected <bool> | state <word> | playing <bool> | instances <tracks> |
//   learned <start>-<end>... | offer <path>@<start>+<duration>... | rate <quanta>
// Runs until it is killed. The socket folder comes from HOME / XDG_DATA_HOME like the plug-in's.

#include <chrono>
#include <iostream>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "app/link/IPCServer.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/HostClock.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/NumberText.h"
#include "engine/base/Scheduler.h"
#include "engine/base/VirtualClock.h"

namespace {

// One line per published value, printed when its text changes.
class Printer {
public:
    void show(const std::string& key, const std::string& text) {
        std::string& last = shown_[key];
        if (last == text && seen_.count(key) != 0) return;
        last = text;
        seen_.insert(key);
        std::cout << key << ' ' << text << '\n' << std::flush;
    }

private:
    std::map<std::string, std::string> shown_;
    std::set<std::string> seen_;
};

std::string yes(bool value) { return value ? "true" : "false"; }

}  // namespace

int main() {
    auto settings = std::make_shared<qv::InMemorySettings>();
    qv::EngineSettings::install(settings);
    qv::VirtualClock clock;
    qv::ManualExecutor main(clock);
    qv::InMemoryUserDefaults defaults;
    qv::WaveformViewModel::Services services{main, defaults, {}, {}};
    services.scheduler = &qv::Scheduler::system();
    qv::WaveformViewModel model(std::move(services));
    qv::IPCServer server(main, qv::Scheduler::system(), qv::HostClock::system(), *settings);
    server.setModel(&model);
    model.sendToPlugin = [&server](const std::string& line) { server.sendToPlugin(line); };
    model.livePluginSocketCount = [&server] { return static_cast<int>(server.connectionCount()); };
    server.start();
    std::cout << "serving " << qv::IPCServer::socketPath().value_or("(none)") << std::endl;

    Printer printer;
    auto last = std::chrono::steady_clock::now();
    while (true) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto now = std::chrono::steady_clock::now();
        clock.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count());
        last = now;
        clock.runDue();

        printer.show("connected", yes(model.pluginConnected()));
        printer.show("state", model.pluginState());
        printer.show("playing", yes(model.isPlaying()));
        std::string tracks;
        for (const auto& instance : model.pluginInstances()) tracks += instance.track + ";";
        printer.show("instances", tracks);
        std::string spans;
        for (const auto& span : model.learnedSpans()) {
            spans += qv::numberText(span.start) + "-" + qv::numberText(span.end) + " ";
        }
        printer.show("learned", spans);
        std::string offer;
        if (const auto& reels = model.pendingReelsRestore()) {
            for (const auto& reel : *reels) {
                offer += reel.path + "@" + qv::numberText(reel.startSeconds) + "+" +
                         qv::numberText(reel.durationSeconds) + " ";
            }
        }
        printer.show("offer", offer);
        const auto& rate = model.proToolsSessionRate();
        printer.show("rate", rate ? std::to_string(rate->quanta) : std::string("none"));
    }
}

// setup-sim: runs the Machine Control (mmc) or MTC generator (mtc) set-up against a named scenario
// of the simulated Pro Tools on virtual time and prints its accessibility actions, its input
// events with the application that received them, its marks and log lines, and the result.
//
//     setup-sim mmc|mtc --scenario NAME
//     setup-sim --list
//
// Exit status: 0 when the set-up was done, 1 when it failed or was stopped, 2 on a usage error.

#include <cstdio>
#include <string>
#include <string_view>

#include "tools/setup-sim/SetupSimulation.h"

namespace {

int usage() {
    std::fputs("usage: setup-sim mmc|mtc --scenario NAME\n       setup-sim --list\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using qv::sim::SetupKind;
    if (argc == 2 && std::string_view(argv[1]) == "--list") {
        for (const qv::sim::SetupScenario& scenario : qv::sim::setupScenarios()) {
            std::printf("%-22s %-16s %s\n", scenario.name.c_str(),
                        std::string(qv::sim::setupKindName(scenario.kind)).c_str(),
                        scenario.summary.c_str());
        }
        return 0;
    }
    if (argc != 4 || std::string_view(argv[2]) != "--scenario") return usage();
    const std::string_view kindName = argv[1];
    if (kindName != "mmc" && kindName != "mtc") return usage();
    const qv::sim::SetupScenario* found = qv::sim::findSetupScenario(argv[3]);
    if (!found) {
        std::fprintf(stderr, "setup-sim: no scenario \"%s\" (setup-sim --list names them)\n",
                     argv[3]);
        return 2;
    }
    qv::sim::SetupScenario scenario = *found;
    scenario.kind = kindName == "mmc" ? SetupKind::machineControl : SetupKind::mtcGenerator;

    qv::sim::SetupSimulation simulation(scenario);
    const auto outcome = simulation.run();
    for (const std::string& line : simulation.transcript(outcome)) std::printf("%s\n", line.c_str());
    return outcome && outcome->isDone() ? 0 : 1;
}

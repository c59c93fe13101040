#pragma once

// What the learn plan reads of Pro Tools on this machine: the track types and mix sources from
// the scripting client, and the plug-in tracks' inputs from Pro Tools' windows through the
// accessibility layer.
//
// Thread: called on the main thread; every read runs on a detached thread of its own and calls
// its completion there (the model hops back to the main thread). The accessibility layer and the
// reads must outlive the longest read (the client's limit, the reader's budget).

#include "app/model/BoundedProcess.h"
#include "app/model/LearnProToolsReads.h"

namespace qv {

namespace ax {
class Accessibility;
}

class ProToolsReads final : public LearnProToolsReads {
public:
    // Without a layer nothing is trusted and no input is read.
    ProToolsReads(ax::Accessibility* accessibility, ProcessLimits limits);

    bool accessibilityTrusted() override;
    bool accessibilityGrantable() override;
    void readTrackInputs(std::vector<std::string> tracks, double budgetSeconds,
                         std::function<void(std::map<std::string, TrackInput>)> done) override;
    void fetchExportMixSources(std::function<void(std::vector<std::string>)> done) override;
    void fetchTrackTypes(std::function<void(std::map<std::string, std::string>)> done) override;

private:
    ax::Accessibility* accessibility_;
    ProcessLimits limits_;
};

}  // namespace qv

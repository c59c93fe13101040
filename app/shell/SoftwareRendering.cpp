/*
 * Sets up the environment for drawing without a GPU: configure() asks hasRenderNode() about the
 * machine, and tuning() turns the answer and the core count into the variables to export.
 */
#include "app/shell/SoftwareRendering.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace qv::softwarerendering {

std::vector<Variable> tuning(bool hasRenderNode, unsigned cores) {
    if (hasRenderNode) return {};
    // hardware_concurrency() may report 0 for unknown, which the floor of 2 covers: 8 cores give 4
    // threads, 3 give 2.
    return {{"LP_NUM_THREADS", std::to_string(std::max(2u, cores / 2))},
            // Milliseconds over which a window's update requests make one frame.
            {"QT_QPA_UPDATE_IDLE_TIME", "16"}};
}

bool hasRenderNode(const std::filesystem::path& dri) {
    std::error_code error;
    // A folder that cannot be opened sets `error`, so the loop is skipped and the answer is false.
    for (std::filesystem::directory_iterator it(dri, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

void configure() {
    for (const Variable& variable : tuning(hasRenderNode(), std::thread::hardware_concurrency())) {
        setenv(variable.name.c_str(), variable.value.c_str(), /*overwrite=*/0);
    }
}

}  // namespace qv::softwarerendering

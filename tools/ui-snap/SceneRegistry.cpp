/*
 * Collects the scenes in a function-local list built on first use, so registrars can run in any
 * order at static initialisation; readers get a sorted copy.
 */
#include "tools/ui-snap/SceneRegistry.h"

#include <algorithm>

namespace qv::snap {

namespace {
std::vector<Scene>& registry() {
    static std::vector<Scene> all;
    return all;
}
}  // namespace

SceneRegistrar::SceneRegistrar(Scene scene) {
    registry().push_back(std::move(scene));
}

std::vector<Scene> scenes() {
    std::vector<Scene> all = registry();
    std::sort(all.begin(), all.end(),
              [](const Scene& a, const Scene& b) { return a.name < b.name; });
    return all;
}

}  // namespace qv::snap

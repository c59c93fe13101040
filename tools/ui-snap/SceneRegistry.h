#pragma once

// The named scenes that ui-snap can show and grab: each view adds its own, with sample data,
// from a file of this folder (a static SceneRegistrar registers it when the program starts).
// Thread: main.

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qv::ui {
class ViewHarness;
}

namespace qv::snap {

// Objects a scene makes (controllers, models) that must live while it is shown.
using KeepAlive = std::vector<std::shared_ptr<void>>;

struct Scene {
    QString name;  // also the picture's file name
    QSize size;    // the window's logical size
    // Shows the scene in the harness in a window of `size`; false when it cannot (the harness
    // says why).
    std::function<bool(ui::ViewHarness& harness, QSize size, KeepAlive& keep)> show;
};

// Every registered scene, sorted by name.
std::vector<Scene> scenes();

struct SceneRegistrar {
    explicit SceneRegistrar(Scene scene);
};

}  // namespace qv::snap

// The application's one rotator: the bundled table and a seed from the system's random device.
// Kept apart from the rotator itself, which tests build on generated tables without Qt.

#include <random>

#include "app/ui/overlay/FilmFactRotator.h"
#include "app/ui/overlay/FilmFactTable.h"

namespace qv::ui {

FilmFactRotator& FilmFactRotator::shared() {
    static FilmFactRotator rotator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return FilmFactRotator(FilmFactTable::load(FilmFactTable::bundledPath()),
                               std::mt19937_64(seed));
    }();
    return rotator;
}

}  // namespace qv::ui

/*
 * Reads the display's state through glDisplayInfo(), where a null result means no display is
 * there.
 */
#include "engine/SharedGl.h"

#include "engine/gl/GlContext.h"

namespace qv {

bool SharedGl::available() { return glDisplayInfo() != nullptr; }

std::string SharedGl::rendererName() {
    const GlDisplayInfo* info = glDisplayInfo();
    return info != nullptr ? info->renderer : std::string();
}

}  // namespace qv

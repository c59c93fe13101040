/*
 * Yields the version the build defines as QV_APP_VERSION, otherwise an empty string.
 */
#include "app/shell/AppVersion.h"

#ifndef QV_APP_VERSION
#define QV_APP_VERSION ""
#endif

namespace qv {

const char* appVersion() { return QV_APP_VERSION; }

}  // namespace qv

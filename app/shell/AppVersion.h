#pragma once

namespace qv {

// The application's version (the project version of the build): the crash reports, the
// crash upload's "X-App-Version" and the version check's "app_version".
const char* appVersion();

}  // namespace qv

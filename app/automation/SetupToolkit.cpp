#include "app/automation/SetupToolkit.h"

namespace qv::automation {

SetupToolkit::SetupToolkit(SetupServices services, std::stop_token stop)
    : services_(std::move(services)), stop_(std::move(stop)) {}

}  // namespace qv::automation

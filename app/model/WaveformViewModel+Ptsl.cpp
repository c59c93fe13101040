// Finding and preparing the scripting client.

#include "app/model/WaveformViewModel.h"

#include <QProcess>

namespace qv {

std::optional<WaveformViewModel::PtslExecutable> WaveformViewModel::findPtslScript(
    const std::string&) {
    return std::nullopt;
}

void WaveformViewModel::configurePtslProcess(QProcess&, const PtslExecutable&,
                                             const std::vector<std::string>&) {}

}  // namespace qv

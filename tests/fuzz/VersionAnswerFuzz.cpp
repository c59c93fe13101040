// Any body the version service may answer: the reader must never crash, and a version it takes
// is plain enough to stand in the update sheet's sentence as it is: only the digits 0 to 9 and
// single dots between them, within the length limit.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/shell/VersionAnswer.h"

namespace {

bool plain(const std::string& version) {
    if (version.empty() || version.size() > size_t(qv::VersionAnswer::kMaxVersionLength))
        return false;
    if (version.front() == '.' || version.back() == '.') return false;
    for (size_t i = 0; i < version.size(); ++i) {
        const char c = version[i];
        if (c == '.') {
            if (version[i + 1] == '.') return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto answer = qv::VersionAnswer::read(body);
    if (!answer) return 0;
    if (!plain(answer->version)) __builtin_trap();
    if (!qv::VersionAnswer::isPlainVersion(QString::fromStdString(answer->version)))
        __builtin_trap();
    return 0;
}

#pragma once

#include <filesystem>
#include <string>

namespace qv::test {

// The whole content of a file, or "" when it cannot be read.
std::string readFile(const std::filesystem::path& path);

}  // namespace qv::test

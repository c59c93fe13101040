/*
 * Reads a file in binary mode, so line ends and zero bytes come through unchanged.
 */
#include "tests/support/TextFile.h"

#include <fstream>
#include <sstream>

namespace qv::test {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace qv::test

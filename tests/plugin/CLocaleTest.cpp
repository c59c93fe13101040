/*
 * Switches the process to a locale with a decimal comma and checks that the link's number reader,
 * array reader and message builders still use a decimal point.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "plugin/core/IPCClient.h"
#include "plugin/core/JsonText.h"

namespace quorvelle {
namespace {

// Hosts set their own locale; a decimal comma must never reach the link.
TEST(CLocale, NumberTextIgnoresTheHostsLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied, because a later setlocale call may overwrite the string that the first one returned.
    const std::string saved = previous ? previous : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "fr_FR.UTF-8"), nullptr)
        << "the fr_FR.UTF-8 locale is missing: scripts/setup --tests generates it";
    // With a point as separator the checks below would pass without testing anything.
    ASSERT_EQ(std::string(localeconv()->decimal_point), ",");

    EXPECT_DOUBLE_EQ(jsonExtractNumber(R"({"start":12.75,"band":2})", "start", 0), 12.75);
    EXPECT_EQ(jsonExtractFloatArray(R"({"samples":[0.5,1.25]})", "samples"),
              (std::vector<float>{0.5f, 1.25f}));
    EXPECT_EQ(IPCClient::buildPositionMessage(1.5, true, 0.25, 1.0, 0, false, -1, -1),
              R"({"type":"pos","time":1.500,"playing":true,"editOrigin":0.250,"rate":1.000,)"
              R"("wind":0,"looping":false,"sel":-1.000,"selEnd":-1.000})"
              "\n");
    EXPECT_EQ(IPCClient::cacheMessage({0.125f}, 100.0, 2.5, 1),
              R"({"type":"cache","rate":100.0000,"start":2.5000,"band":1,"samples":[0.1250]})");

    // The locale belongs to the whole process, so later tests need the old one back.
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace quorvelle

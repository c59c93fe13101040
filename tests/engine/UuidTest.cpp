/*
 * Checks that random Uuids carry the version 4 layout and differ from each other, and that the
 * text form parses back to the same value while malformed text is refused.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/Uuid.h"

namespace qv {
namespace {

TEST(Uuid, RandomIdsAreVersion4DistinctAndRoundTripThroughText) {
    std::set<Uuid> seen;
    for (int i = 0; i < 200; ++i) {
        const Uuid id = Uuid::random();
        EXPECT_EQ(id.bytes[6] >> 4, 4);
        // The top two bits must be 10, so byte 8 lies between 0x80 and 0xBF.
        EXPECT_EQ(id.bytes[8] & 0xC0, 0x80);
        EXPECT_FALSE(id.isNil());
        // An empty parse result compares unequal to id, so a refusal fails here too.
        EXPECT_EQ(Uuid::parse(id.text()), id);
        seen.insert(id);
    }
    // The set drops duplicates, so one repeated id would leave 199.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, ParsesEitherCaseAndRefusesOtherForms) {
    const auto id = Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->text(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    for (const char* bad : {"", "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d",
                            "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4", "0a1b2c3d-4e5f-4a6b-8c7d_9e0f1a2b3c4d",
                            "0g1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
                            "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d0", "{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    // A NUL inside the text is no digit.
    EXPECT_FALSE(Uuid::parse(std::string_view("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c\0d", 36)));
    EXPECT_TRUE(Uuid{}.isNil());
}

}  // namespace
}  // namespace qv

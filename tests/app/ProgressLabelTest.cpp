/*
 * Pins the exact text of grouped byte counts and of the two-line progress label, comparing whole
 * strings so that a changed separator or wording fails.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/ProgressLabel.h"
#include "res/Resource.h"

namespace {

// The narrow no-break space between groups.
const std::string s = "\u202f";

TEST(ProgressLabelTest, BytesAreGroupedByThousands) {
    struct Case {
        const char* label;
        std::uint64_t bytes;
        std::string expected;
    };
    // 999 stays whole and 1000 is the first to split; a group keeps its leading zeros, as 073 does
    // in the largest count.
    const std::vector<Case> cases = {
        {"zero", 0, "0"},
        {"three digits", 999, "999"},
        {"four digits", 1000, "1" + s + "000"},
        {"a full group after one", 1200665536, "1" + s + "200" + s + "665" + s + "536"},
        {"six digits", 100000, "100" + s + "000"},
        {"the largest count", UINT64_MAX,
         "18" + s + "446" + s + "744" + s + "073" + s + "709" + s + "551" + s + "615"},
    };
    for (const Case& c : cases) EXPECT_EQ(GroupedBytes(c.bytes), c.expected) << c.label;
}

TEST(ProgressLabelTest, TotalIsShownWhenKnown) {
    // A total of 0 means unknown: the label then stops after "octets", with no "sur" part.
    EXPECT_EQ(ProgressLabel(IDS_READING, "http://h/", 12345, 0),
              "Lecture de http://h/\n12" + s + "345 octets");
    EXPECT_EQ(ProgressLabel(IDS_OPENING, "f.txt", 1000, 2000000),
              "Ouverture de f.txt\n1" + s + "000 octets sur 2" + s + "000" + s + "000");
}

}  // namespace

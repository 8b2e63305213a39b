#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file/MemoryBudget.h"

namespace {

struct BudgetCase {
    std::string label;
    std::string meminfo;
    std::uint64_t budget;
};

constexpr std::uint64_t kKiB = 1024;

TEST(MemoryBudget, LesserOfHalfTheMachineAndWhatIsAvailable) {
    const std::vector<BudgetCase> cases = {
        {"half the machine is less", "MemTotal: 1000 kB\nMemFree: 10 kB\nMemAvailable: 900 kB\n",
         500 * kKiB},
        {"what is available is less", "MemTotal:       24000 kB\nMemAvailable:     3000 kB\n",
         3000 * kKiB},
        {"a similar key is not taken", "MemTotalX: 8 kB\nMemTotal: 100 kB\nMemAvailable: 80 kB\n",
         50 * kKiB},
        {"no available line", "MemTotal: 100 kB\n", 50 * kKiB},
        {"no total line", "MemAvailable: 70 kB\n", 70 * kKiB},
    };
    for (const BudgetCase& c : cases) {
        EXPECT_EQ(ContentMemoryBudgetOf(c.meminfo), c.budget) << c.label;
    }
}

TEST(MemoryBudget, WithoutFiguresAModestBudgetRemains) {
    const std::uint64_t budget = ContentMemoryBudgetOf("nothing useful\n");
    EXPECT_GT(budget, 0u);
    EXPECT_LE(budget, ContentMemoryBudgetOf("MemTotal: 4000000 kB\nMemAvailable: 4000000 kB\n"));
}

}  // namespace

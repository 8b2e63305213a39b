/*
 * Checks how many bytes of content may be held in memory, given the machine's memory figures, the
 * address-space limit and the control group's room. Nearly all the tests pass in made-up text or
 * numbers, so their results do not depend on the machine; one lowers the real limit in a child
 * process and asks for the budget there. A figure that is absent puts no bound on the result,
 * while a figure of zero is a real bound and leaves no budget.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file/MemoryBudget.h"
#include "tests/support/AddressSpaceLimit.h"

namespace {

// Meminfo's kB are units of 1024 bytes, so the expected budgets scale by this.
constexpr std::uint64_t kKiB = 1024;

struct MemInfoCase {
    std::string label;
    std::string meminfo;
    std::uint64_t budget;
};

// Of 1000 kB in total with 900 kB available, half the total is the lesser, 500 kB. A missing line
// drops out of the comparison: MemAvailable alone gives its full 70 kB. Reading MemTotalX as
// MemTotal would turn 50 kB into 4 kB.
TEST(MemoryBudget, LesserOfHalfTheMachineAndWhatIsAvailable) {
    const std::vector<MemInfoCase> cases = {
        {"half the machine is less", "MemTotal: 1000 kB\nMemFree: 10 kB\nMemAvailable: 900 kB\n",
         500 * kKiB},
        {"what is available is less", "MemTotal:       24000 kB\nMemAvailable:     3000 kB\n",
         3000 * kKiB},
        {"a similar key is not taken", "MemTotalX: 8 kB\nMemTotal: 100 kB\nMemAvailable: 80 kB\n",
         50 * kKiB},
        {"no available line", "MemTotal: 100 kB\n", 50 * kKiB},
        {"no total line", "MemAvailable: 70 kB\n", 70 * kKiB},
    };
    for (const MemInfoCase& c : cases) {
        EXPECT_EQ(ContentMemoryBudgetOf(MemInfoFigures(c.meminfo)), c.budget) << c.label;
    }
}

struct FiguresCase {
    std::string label;
    // In order: total memory, available memory, address space left, room left in the control
    // group.
    MemoryFigures figures;
    std::uint64_t budget;
};

// A hard limit leaves the content box headroom under it: 256 MiB, or half the room when that
// is less.
TEST(MemoryBudget, TheProcessLimitsLowerItLeavingHeadroomForTheBox) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    constexpr std::uint64_t kMachine = std::uint64_t{64} << 30;
    // With 1536 MiB left, 256 MiB stay free and 1280 MiB remain. With 300 MiB left, that headroom
    // would take nearly everything, so half the room, 150 MiB, is kept back instead.
    const std::vector<FiguresCase> cases = {
        {"address-space limit nearly reached", {8000, 6000, 700, std::nullopt}, 350},
        {"control group nearly full", {8000, 6000, std::nullopt, 300}, 150},
        {"control group full", {8000, 6000, 900, 0}, 0},
        {"limits with room to spare", {8000, 6000, 90000, 90000}, 4000},
        {"limits without meminfo", {std::nullopt, std::nullopt, 1000, std::nullopt}, 500},
        {"1.5 GiB of address space left",
         {kMachine, kMachine, 1536 * kMiB, std::nullopt},
         1280 * kMiB},
        {"2 GiB left in the group", {kMachine, kMachine, std::nullopt, 2048 * kMiB}, 1792 * kMiB},
        {"300 MiB of address space left",
         {kMachine, kMachine, 300 * kMiB, std::nullopt},
         150 * kMiB},
    };
    for (const FiguresCase& c : cases) {
        EXPECT_EQ(ContentMemoryBudgetOf(c.figures), c.budget) << c.label;
    }
}

TEST(MemoryBudget, WithoutFiguresAModestBudgetRemains) {
    const std::uint64_t budget = ContentMemoryBudgetOf(MemInfoFigures("nothing useful\n"));
    // The exact fallback is left open; it must only be above zero and no more than what a machine
    // with 4000000 kB would get.
    EXPECT_GT(budget, 0u);
    EXPECT_LE(budget, ContentMemoryBudgetOf(
                          MemInfoFigures("MemTotal: 4000000 kB\nMemAvailable: 4000000 kB\n")));
}

TEST(MemoryBudget, AddressSpaceLimitOfThisProcessIsRead) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime reserves more address space than any limit leaves";
#endif
    constexpr std::uint64_t kRoom = std::uint64_t{200} << 20;
    // The limit is lowered in a child process, so the other tests keep their address space. Exit
    // code 2 means the limit could not be set, 1 that the budget was over half the room.
    EXPECT_EXIT(
        {
            if (!LimitAddressSpaceTo(kRoom)) std::_Exit(2);
            std::_Exit(ContentMemoryBudget() <= kRoom / 2 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

struct GroupCase {
    std::string label;
    std::string max;
    std::string current;
    // Unset when there is no limit or a figure cannot be read; zero when the group is full.
    std::optional<std::uint64_t> room;
};

TEST(MemoryBudget, GroupRoomIsItsLimitLessWhatItUses) {
    const std::vector<GroupCase> cases = {
        {"a limit", "1000\n", "400\n", 600},
        {"no limit", "max\n", "400\n", std::nullopt},
        {"over its limit", "1000\n", "1200\n", 0},
        {"unreadable usage", "1000\n", "", std::nullopt},
        {"not a number", "10x\n", "4\n", std::nullopt},
    };
    for (const GroupCase& c : cases) {
        EXPECT_EQ(GroupRoomOf(c.max, c.current), c.room) << c.label;
    }
    EXPECT_EQ(AddressSpaceRoomOf(std::nullopt, 100), std::nullopt);
    EXPECT_EQ(AddressSpaceRoomOf(1000, 100), 900u);
    // Use above the limit gives zero; a plain unsigned 1000 - 2000 would wrap to a huge room.
    EXPECT_EQ(AddressSpaceRoomOf(1000, 2000), 0u);
}

}  // namespace

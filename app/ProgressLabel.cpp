/*
 * Builds the progress text out of resource strings, grouping the digits of each byte count before
 * the count is put into its sentence.
 */
#include "app/ProgressLabel.h"

#include "res/Resource.h"
#include "res/Strings.h"

std::string GroupedBytes(std::uint64_t bytes) {
    const std::string digits = std::to_string(bytes);
    const std::string separator = LoadResString(IDS_THOUSANDS_SEPARATOR);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Looks at the digits still to come: 1234567 gets a separator at i = 1 (6 left) and at i =
        // 4 (3 left).
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += separator;
        grouped += digits[i];
    }
    return grouped;
}

std::string ProgressLabel(unsigned whatId, const std::string& shownName, std::uint64_t done,
                          std::uint64_t total) {
    const std::string bytes =
        total == 0 ? FormatResString(IDS_BYTES, GroupedBytes(done))
                   : FormatResString(IDS_BYTES_OF, GroupedBytes(done), GroupedBytes(total));
    return FormatResString(whatId, shownName) + "\n" + bytes;
}

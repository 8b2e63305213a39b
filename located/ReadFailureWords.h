#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "located/LocatedFile.h"

// The program's own words for why a read failed part-way, from the failure a stream threw.
std::string ReadFailureCause(const std::exception& failure);

// How a read that threw ends: cancelled; too big when memory ran out (what is held is shown);
// else failed after read bytes, with the message saying why.
struct ReadStop {
    TakenContent::End end = TakenContent::End::failed;
    std::exception_ptr error;  // what was thrown; none for a cancel
    std::string failure;       // the message, for a failure
};
ReadStop ReadStopOf(const std::exception_ptr& thrown, std::uint64_t read);

#pragma once

#include <exception>
#include <string>

// The program's own words for why a read failed part-way, from the failure a stream threw.
std::string ReadFailureCause(const std::exception& failure);

#pragma once

#include <cstddef>

// Faults in the pages of a large buffer that is about to be written once from start to end, on
// several threads, each over a stretch of its own. Where a fault is dear (a virtual machine that
// backs fresh memory only when it is touched), one thread faulting a gigabyte takes seconds.
// The bytes of [data, data + size) are left undefined.
void PrefaultInParallel(char* data, std::size_t size);

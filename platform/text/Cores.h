#pragma once

// The cores this process may run on: those of its affinity mask (taskset, a container's
// cpuset), which the count of the machine's cores overstates; at least 1.
unsigned UsableCores();

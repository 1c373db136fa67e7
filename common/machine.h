// What the processor offers the programs' heavy loops.
#pragma once

#include <sched.h>

#include <thread>

// Where the processor has wider vector units, a function marked WIDE is also
// built for them and the widest version the processor runs is chosen when
// the program starts; on other processors (and under the sanitizers, which
// do not follow the choice) it is built once, for the baseline.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#define WIDE [[gnu::target_clones("avx2", "default")]]
#else
#define WIDE
#endif

// The cores this process may run on (at least 1).
inline int UsableCores() {
    cpu_set_t cpus;
    int n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : int(std::thread::hardware_concurrency());
    return n > 0 ? n : 1;
}

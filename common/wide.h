// Where the processor has wider vector units, a function marked WIDE is also
// built for them and the widest version the processor runs is chosen when
// the program starts; on other processors (and under the sanitizers, which
// do not follow the choice) it is built once, for the baseline.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#define WIDE [[gnu::target_clones("avx2", "default")]]
#else
#define WIDE
#endif

// SPDX-License-Identifier: BSD-3-Clause
#ifndef RETOK_BENCH_PLAIN_WALK_H
#define RETOK_BENCH_PLAIN_WALK_H

// The routine compiled for size, which is the plain walk, under a name of
// its own.
extern "C" char *plain_strtok_r(char *s, const char *delim, char **lasts) noexcept;

#endif

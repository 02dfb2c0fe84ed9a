// Whole-buffer tokenizing loops, compiled with the routine's flags: the
// library and the plain walk called once per token, and for each workload
// its ceiling, the same two loops with the set fixed at compile time.
#ifndef RETOK_BENCH_LOOPS_H
#define RETOK_BENCH_LOOPS_H

#include <cstddef>

extern "C" {
// Each tokenizes the writable buffer up to its NUL and returns the number
// of tokens; every token goes through a compiler barrier.
std::size_t loop_library(char *buf, const char *delim) noexcept;
std::size_t loop_plain_walk(char *buf, const char *delim) noexcept;

std::size_t ceiling_fields(char *buf) noexcept;
std::size_t ceiling_words(char *buf) noexcept;
std::size_t ceiling_lines(char *buf) noexcept;
std::size_t ceiling_set8(char *buf) noexcept;
}

#endif

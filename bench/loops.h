// Whole-buffer tokenizing loops, compiled with the routine's flags: the
// library and the plain walk called once per token, and for each workload
// its two references (loops.cpp).
#ifndef RETOK_BENCH_LOOPS_H
#define RETOK_BENCH_LOOPS_H

#include <cstddef>

// Every workload's name and set, the one place they are written:
// generated text first, then files that Debian installs (workloads.h).
#define RETOK_BENCH_SETS(X)                                                      \
	X(fields, ',')                                                           \
	X(words, ' ', '\t', '\n')                                                \
	X(lines, '\n')                                                           \
	X(set8, '!', '#', '$', '%', '&', '*', '+', '/')                          \
	X(licence_words, ' ', '\t', '\n')                                        \
	X(licence_lines, '\n')                                                   \
	X(licence_punct, ' ', '\t', '\n', '.', ',', ';', ':', '!', '?', '(', ')', \
	    '"', '\'')                                                           \
	X(protocols, ' ', '\t', '\n')                                            \
	X(iso3166_tab, '\t', '\n')                                               \
	X(ubuntu_csv, ',', '\n')                                                 \
	X(iso639_json, '{', '}', '[', ']', '"', ':', ',', ' ', '\n')

extern "C" {
// Each tokenizes the writable buffer up to its NUL and returns the number
// of tokens; every token goes through a compiler barrier.
std::size_t loop_library(char *buf, const char *delim) noexcept;
std::size_t loop_plain_walk(char *buf, const char *delim) noexcept;

// For each workload: the ceiling, its set fixed at compile time and its
// loops inlined in the caller's; and the rule-bound limit, the same loops
// run a token per call behind the least that a routine taking its set at
// run time must do per call (load the saved position, read the set up to
// its NUL, store the saved position), called like the library.
#define RETOK_BENCH_DECLARE(name, ...)                                            \
	std::size_t ceiling_##name(char *buf) noexcept;                          \
	char *limit_##name(char *s, const char *delim, char **lasts) noexcept;   \
	std::size_t loop_limit_##name(char *buf, const char *delim) noexcept;
RETOK_BENCH_SETS(RETOK_BENCH_DECLARE)
#undef RETOK_BENCH_DECLARE
}

namespace retok_bench {

// A set as a NUL-terminated string.
template <char... set>
inline constexpr char set_string[] = {set..., '\0'};

} // namespace retok_bench

#endif

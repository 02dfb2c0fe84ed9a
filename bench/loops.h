// SPDX-License-Identifier: BSD-3-Clause
// Whole-buffer tokenizing loops, compiled with the routine's flags: the
// library and the plain walk called once per token, and for each workload
// its two references (loops.cpp).
#ifndef RETOK_BENCH_LOOPS_H
#define RETOK_BENCH_LOOPS_H

#include <cstddef>

// Every workload's name, the file that Debian installs its text in and
// the package that holds the file (nullptr, nullptr: generated text), and
// its set; the one place they are written (workloads.h reads the texts).
#define RETOK_BENCH_SETS(X) \
	X(fields, nullptr, nullptr, \
	    ',') \
	X(words, nullptr, nullptr, \
	    ' ', '\t', '\n') \
	X(lines, nullptr, nullptr, \
	    '\n') \
	X(set8, nullptr, nullptr, \
	    '!', '#', '$', '%', '&', '*', '+', '/') \
	X(set6_high, nullptr, nullptr, \
	    '|', '{', '}', ';', ',', '=') \
	X(licence_words, "/usr/share/common-licenses/Apache-2.0", "base-files", \
	    ' ', '\t', '\n') \
	X(licence_lines, "/usr/share/common-licenses/Apache-2.0", "base-files", \
	    '\n') \
	X(licence_punct, "/usr/share/common-licenses/Apache-2.0", "base-files", \
	    ' ', '\t', '\n', '.', ',', ';', ':', '!', '?', '(', ')', '"', '\'') \
	X(protocols, "/etc/protocols", "netbase", \
	    ' ', '\t', '\n') \
	X(iso3166_tab, "/usr/share/zoneinfo/iso3166.tab", "tzdata", \
	    '\t', '\n') \
	X(ubuntu_csv, "/usr/share/distro-info/ubuntu.csv", "distro-info-data", \
	    ',', '\n') \
	X(iso639_json, "/usr/share/iso-codes/json/iso_639-3.json", "iso-codes", \
	    '{', '}', '[', ']', '"', ':', ',', ' ', '\n') \
	X(stdio_h, "/usr/include/stdio.h", "libc6-dev", \
	    ' ', '\t', '\n', '(', ')', '{', '}', '[', ']', ';', ',', '*') \
	X(licence_prose, "/usr/share/common-licenses/GPL-3", "base-files", \
	    ' ', '\t', '\n', '.', ',', ';', ':', '!', '?', '(', ')', '[', ']', '"', '\'', '-', \
	    '/') \
	X(stdlib_ops, "/usr/include/stdlib.h", "libc6-dev", \
	    ' ', '\t', '\n', '(', ')', '{', '}', '[', ']', ';', ',', '*', '+', '-', '/', '=', \
	    '<', '>', '&', '|', '!', '~', '^', '%', '?', ':') \
	X(textwrap_py, "/usr/lib/python3.11/textwrap.py", "libpython3.11-minimal", \
	    ' ', '\t', '\n', '(', ')', '[', ']', '{', '}', ',', ':', '.', '=', '+', '-', '*', \
	    '/', '%', '<', '>', '!', '&', '|', '#', '@', '"', '\'')

extern "C" {
// Each tokenizes the writable buffer up to its NUL and returns the number
// of tokens; every token goes through a compiler barrier.
std::size_t loop_library(char *buf, const char *delim) noexcept;
std::size_t loop_plain_walk(char *buf, const char *delim) noexcept;

// For each workload: the ceiling, its set fixed at compile time and its
// loops run once over the whole buffer; and the rule-bound limit, the same
// compiled loops (tokens_NAME) run a token per call behind the least that a
// routine taking its set at run time must do per call (load the saved
// position, read the set up to its NUL, store the saved position), called
// like the library.
#define RETOK_BENCH_DECLARE(name, file, package, ...)                                          \
	[[gnu::visibility("hidden")]] char *tokens_##name(char *s, char **lasts, \
	    std::size_t *n) noexcept;                                            \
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

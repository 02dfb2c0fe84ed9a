// The four workloads that the benchmark and the instruction counts share:
// deterministic text, tokens and delimiter runs of the given lengths, each
// with its ceiling (loops.h).
#ifndef RETOK_BENCH_WORKLOADS_H
#define RETOK_BENCH_WORKLOADS_H

#include "loops.h"

#include <cstddef>
#include <cstring>
#include <random>
#include <string>

namespace retok_bench {

struct Workload {
	const char *name;
	const char *delim;
	std::string text; // ends with its NUL
	std::size_t (*ceiling)(char *) noexcept;
};

// Tokens of [min, max] bytes drawn from `bytes`, each followed by
// [1, max_run] bytes drawn from `delim`, until `size` bytes with the NUL.
inline std::string make_text(std::size_t size, unsigned seed, const char *bytes,
    std::size_t min, std::size_t max, const char *delim, std::size_t max_run)
{
	std::mt19937 rng(seed);
	std::size_t nbytes = std::strlen(bytes), ndelim = std::strlen(delim);
	std::string t;
	while (t.size() < size) {
		for (std::size_t n = min + rng() % (max - min + 1); n > 0; --n)
			t += bytes[rng() % nbytes];
		for (std::size_t n = 1 + rng() % max_run; n > 0; --n)
			t += delim[rng() % ndelim];
	}
	t.resize(size - 1);
	t += '\0';
	return t;
}

const char *const workload_names[] = {"fields", "words", "lines", "set8"};

// The workload of that name, of `size` bytes with its NUL.
inline Workload workload(const std::string &name, std::size_t size)
{
	static const char alnum[] = "abcdefghijklmnopqrstuvwxyz0123456789";
	static const char prose[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ,.;:-'0123456789";
	if (name == "fields") // short fields, one separator
		return {"fields", ",", make_text(size, 1, alnum, 4, 12, ",", 1), ceiling_fields};
	if (name == "words") // words between runs of blanks
		return {"words", " \t\n", make_text(size, 2, alnum, 2, 10, " \t\n", 2), ceiling_words};
	if (name == "lines") // long lines
		return {"lines", "\n", make_text(size, 3, prose, 150, 250, "\n", 1), ceiling_lines};
	if (name == "set8") // an 8-byte set, long tokens
		return {"set8", "!#$%&*+/", make_text(size, 4, alnum, 32, 96, "!#$%&*+/", 1), ceiling_set8};
	return {nullptr, nullptr, {}, nullptr};
}

} // namespace retok_bench

#endif

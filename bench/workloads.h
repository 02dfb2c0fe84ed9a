// SPDX-License-Identifier: BSD-3-Clause
// The workloads that the benchmark and the instruction counts share, each
// with its set and its two references (loops.h): generated text, and text
// that Debian installs on every system, read where it is installed.
#ifndef RETOK_BENCH_WORKLOADS_H
#define RETOK_BENCH_WORKLOADS_H

#include "loops.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace retok_bench {

struct Workload {
	const char *name;
	const char *delim;
	std::size_t (*ceiling)(char *) noexcept;
	std::size_t (*limit)(char *, const char *) noexcept;
	const char *file;    // the text's source, or nullptr where generated
	const char *package; // the Debian package that installs the file
	std::string text;    // ends with its NUL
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

// The file repeated, or cut, to at most `size` bytes with the NUL, ending
// at a line end.  A file that is missing, empty or has no line short
// enough stops the program: a figure without its text would be no figure.
inline std::string file_text(const char *path, const char *package, std::size_t size)
{
	std::ifstream in(path, std::ios::binary);
	std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	if (!in.good() && !in.eof())
		file.clear();
	if (file.empty() || file.find('\0') != std::string::npos) {
		std::fprintf(stderr, "retok bench: cannot read %s (Debian's package %s "
		    "installs it; scripts/setup does)\n", path, package);
		std::exit(2);
	}
	std::string t;
	while (t.size() < size)
		t += file;
	std::size_t end = t.rfind('\n', size - 2);
	if (end == std::string::npos) {
		std::fprintf(stderr, "retok bench: %s has no line end within %zu bytes\n", path, size);
		std::exit(2);
	}
	t.resize(end + 1);
	t += '\0';
	return t;
}

#define RETOK_BENCH_ENTRY(name, file, package, ...) \
	{#name, set_string<__VA_ARGS__>, ceiling_##name, loop_limit_##name, file, package, {}},
// Every workload, without its text.
inline std::vector<Workload> workloads()
{
	return {RETOK_BENCH_SETS(RETOK_BENCH_ENTRY)};
}
#undef RETOK_BENCH_ENTRY

// The text of w, of at most `size` bytes with its NUL.
inline std::string text_of(const Workload &w, std::size_t size)
{
	static const char alnum[] = "abcdefghijklmnopqrstuvwxyz0123456789";
	static const char prose[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ,.;:-'0123456789";
	const std::string name = w.name;
	if (w.file)
		return file_text(w.file, w.package, size);
	if (name == "fields") // short fields, one separator
		return make_text(size, 1, alnum, 4, 12, w.delim, 1);
	if (name == "words") // words between runs of blanks
		return make_text(size, 2, alnum, 2, 10, w.delim, 2);
	if (name == "lines") // long lines
		return make_text(size, 3, prose, 150, 250, w.delim, 1);
	if (name == "set8") // an 8-byte set, long tokens
		return make_text(size, 4, alnum, 32, 96, w.delim, 1);
	if (name == "set6_high") // short fields, a set with bytes above the letters
		return make_text(size, 5, alnum, 3, 10, w.delim, 1);
	std::fprintf(stderr, "retok bench: no text for workload %s\n", w.name);
	std::exit(2);
}

// The workload of that name with its text, or one with no name.
inline Workload workload(const std::string &name, std::size_t size)
{
	for (Workload &w : workloads())
		if (name == w.name) {
			w.text = text_of(w, size);
			return w;
		}
	return {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {}};
}

} // namespace retok_bench

#endif

// SPDX-License-Identifier: BSD-3-Clause
// The loops that the benchmark and the instruction counts measure.  The
// ceiling has no call per token and no set to read: whatever the library
// costs beyond it is the price of taking the set at run time.  The limit
// pays only the least of that price that the rules leave: what the library
// costs beyond the limit is left to win.
#include "loops.h"

#include "plain_walk.h"
#include "retok.h"

namespace {

// Keeps tok alive without letting the compiler see what happens to it.
[[gnu::always_inline]] inline void
sink(char *tok)
{
	__asm__ volatile("" : : "r"(tok) : "memory");
}

template <char *(*fn)(char *, const char *, char **) noexcept>
[[gnu::always_inline]] inline std::size_t
calling(char *buf, const char *delim)
{
	std::size_t n = 0;
	char *lasts;
	for (char *tok = fn(buf, delim, &lasts); tok; tok = fn(nullptr, delim, &lasts)) {
		sink(tok);
		++n;
	}
	return n;
}

template <char... set>
[[gnu::always_inline]] inline bool
in_set(int c)
{
	return ((c == static_cast<unsigned char>(set)) || ...);
}

[[gnu::always_inline]] inline int
byte(const char *p)
{
	return static_cast<unsigned char>(*p);
}

// Skip delimiters, scan the token, terminate it; as the routine does.
template <char... set>
[[gnu::always_inline]] inline std::size_t
ceiling(char *s)
{
	std::size_t n = 0;
	for (;;) {
		int c;
		do
			c = byte(s++);
		while (in_set<set...>(c));
		if (c == 0)
			return n;
		char *tok = s - 1;
		while (!in_set<set...>(c = byte(s)) && c != 0)
			++s;
		sink(tok);
		++n;
		if (c == 0)
			return n;
		*s++ = 0;
	}
}

// One token of the ceiling's loops, behind what every call must do.  (No
// helper shared with the ceiling: through one, GCC gives the ceiling other
// code than its recorded figures were measured on.)
template <char... set>
[[gnu::always_inline]] inline char *
limit(char *s, const char *delim, char **lasts)
{
	if (__builtin_expect(s == nullptr, 1) && (s = *lasts) == nullptr)
		return nullptr;
	// Each byte of the set is read, up to its NUL, and goes nowhere.
	for (int sc; (sc = byte(delim)) != 0; ++delim)
		__asm__("" : : "r"(sc));
	int c;
	do
		c = byte(s++);
	while (in_set<set...>(c));
	if (c == 0) {
		*lasts = nullptr;
		return nullptr;
	}
	char *tok = s - 1;
	while (!in_set<set...>(c = byte(s)) && c != 0)
		++s;
	if (c == 0) {
		*lasts = nullptr;
		return tok;
	}
	*s = 0;
	*lasts = s + 1;
	return tok;
}

} // namespace

// A call that stays a call: not inlined, nor specialised for its caller.
#if defined(__clang__)
#define RETOK_BENCH_CALL [[gnu::noinline]]
#else
#define RETOK_BENCH_CALL [[gnu::noipa]]
#endif

extern "C" std::size_t
loop_library(char *buf, const char *delim) noexcept
{
	return calling<_strtok_r>(buf, delim);
}

extern "C" std::size_t
loop_plain_walk(char *buf, const char *delim) noexcept
{
	return calling<plain_strtok_r>(buf, delim);
}

#define RETOK_BENCH_DEFINE(name, file, package, ...)                             \
	extern "C" std::size_t ceiling_##name(char *buf) noexcept                  \
	{                                                                          \
		return ceiling<__VA_ARGS__>(buf);                                  \
	}                                                                          \
	extern "C" RETOK_BENCH_CALL char *limit_##name(char *s, const char *delim, \
	    char **lasts) noexcept                                                 \
	{                                                                          \
		return limit<__VA_ARGS__>(s, delim, lasts);                        \
	}                                                                          \
	extern "C" std::size_t loop_limit_##name(char *buf, const char *delim) noexcept \
	{                                                                          \
		return calling<limit_##name>(buf, delim);                          \
	}
RETOK_BENCH_SETS(RETOK_BENCH_DEFINE)

// SPDX-License-Identifier: BSD-3-Clause
// The loops that the benchmark and the instruction counts measure.  The
// ceiling has no call per token and no set to read: whatever the library
// costs beyond it is the price of taking the set at run time.  The limit
// runs the same compiled loops and pays only the least of that price that
// the rules leave: what the library costs beyond the limit is left to win.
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

// The references' one copy of the loops: skip delimiters, scan the token,
// terminate it, as the routine does.  With n, every token of s, counted in
// *n; without, one, with its end stored in *lasts as the routine stores it.
// The ceiling runs it once for the whole buffer, the limit once a call, so
// that the two run the same compiled loops and differ only by the limit's
// per-call work (with a copy each, GCC gave them different code, which put
// the limit below the ceiling on some cores).
template <char... set>
[[gnu::always_inline]] inline char *
tokens(char *s, char **lasts, std::size_t *n)
{
	for (;;) {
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
		if (n == nullptr) {
			if (c == 0) {
				*lasts = nullptr;
				return tok;
			}
			*s = 0;
			*lasts = s + 1;
			return tok;
		}
		sink(tok);
		++*n;
		if (c == 0)
			return tok;
		*s++ = 0;
	}
}

// What every call must do before the loops: take up the saved position and
// read each byte of the set, up to its NUL, which goes nowhere.
[[gnu::always_inline]] inline bool
per_call(char *&s, const char *delim, char **lasts)
{
	if (__builtin_expect(s == nullptr, 1) && (s = *lasts) == nullptr)
		return false;
	for (int sc; (sc = byte(delim)) != 0; ++delim)
		__asm__("" : : "r"(sc));
	return true;
}

} // namespace

// A call that stays a call: not inlined, nor specialised for its caller.
#if defined(__clang__)
#define RETOK_BENCH_CALL [[gnu::noinline]]
#else
#define RETOK_BENCH_CALL [[gnu::noipa]]
#endif
// Called directly, as the limit's loops must be: not through the PLT.
#define RETOK_BENCH_LOCAL [[gnu::visibility("hidden")]]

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
	extern "C" RETOK_BENCH_CALL RETOK_BENCH_LOCAL char *tokens_##name(char *s, \
	    char **lasts, std::size_t *n) noexcept                                 \
	{                                                                          \
		return tokens<__VA_ARGS__>(s, lasts, n);                           \
	}                                                                          \
	extern "C" std::size_t ceiling_##name(char *buf) noexcept                  \
	{                                                                          \
		std::size_t n = 0;                                                 \
		char *lasts;                                                       \
		tokens_##name(buf, &lasts, &n);                                    \
		return n;                                                          \
	}                                                                          \
	extern "C" RETOK_BENCH_CALL char *limit_##name(char *s, const char *delim, \
	    char **lasts) noexcept                                                 \
	{                                                                          \
		return per_call(s, delim, lasts) ? tokens_##name(s, lasts, nullptr) \
						 : nullptr;                        \
	}                                                                          \
	extern "C" std::size_t loop_limit_##name(char *buf, const char *delim) noexcept \
	{                                                                          \
		return calling<limit_##name>(buf, delim);                          \
	}
RETOK_BENCH_SETS(RETOK_BENCH_DEFINE)

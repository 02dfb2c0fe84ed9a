// The loops that the benchmark and the instruction counts measure.  The
// ceiling has no call per token and no set to read: whatever the library
// costs beyond it is the price of taking the set at run time.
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

// Skip delimiters, scan the token, terminate it; as the routine does.
template <char... set>
[[gnu::always_inline]] inline std::size_t
ceiling(char *s)
{
	std::size_t n = 0;
	for (;;) {
		int c;
		do
			c = static_cast<unsigned char>(*s++);
		while (in_set<set...>(c));
		if (c == 0)
			return n;
		char *tok = s - 1;
		while (!in_set<set...>(c = static_cast<unsigned char>(*s)) && c != 0)
			++s;
		sink(tok);
		++n;
		if (c == 0)
			return n;
		*s++ = 0;
	}
}

} // namespace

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

// The sets of the workloads (workloads.h).
extern "C" std::size_t ceiling_fields(char *buf) noexcept { return ceiling<','>(buf); }
extern "C" std::size_t ceiling_words(char *buf) noexcept { return ceiling<' ', '\t', '\n'>(buf); }
extern "C" std::size_t ceiling_lines(char *buf) noexcept { return ceiling<'\n'>(buf); }
extern "C" std::size_t
ceiling_set8(char *buf) noexcept
{
	return ceiling<'!', '#', '$', '%', '&', '*', '+', '/'>(buf);
}

/*
 * strtok_r: split a string into tokens in place; the only state is the
 * caller's saved position.
 *
 * The set is read once per call.  A short one is held in registers, its
 * bytes packed into words so that one test compares a string byte with
 * all of them; a one-byte set is compared directly.  Any other set is
 * walked again for every byte.  Each string byte is read exactly once,
 * and nothing past either terminator.
 */
#define RETOK_DEFINITION_
#include "retok.h"

__asm__(".ident \"$Id$\"");

namespace {

using word = unsigned long; /* one register: a lane per byte */
constexpr unsigned lanes = sizeof(word);
constexpr word ones = ~word(0) / 0xff;
constexpr word highs = ones << 7;

/* Nonzero when some byte of x is zero. */
[[gnu::always_inline]] inline word
haszero(word x)
{
	return (x - ones) & ~x & highs;
}

/*
 * Skip the bytes in the set, then scan the token up to the next byte in
 * the set or the terminator.  in_set(c) is never true for a NUL c.
 */
template <class InSet>
[[gnu::always_inline]] inline char *
tokenize(char *s, char **lasts, InSet in_set)
{
	int c;
	char *tok;

	do
		c = static_cast<unsigned char>(*s++);
	while (in_set(c));
	if (c == 0) {		/* nothing but delimiters */
		*lasts = nullptr;
		return nullptr;
	}
	tok = s - 1;
	while (!in_set(c = static_cast<unsigned char>(*s)) && c != 0)
		++s;
	if (c == 0) {		/* the token runs to the end */
		*lasts = nullptr;
		return tok;
	}
	*s++ = 0;
	*lasts = s;
	return tok;
}

} // namespace

extern "C" char *
_strtok_r(char *s, const char *delim, char **lasts) noexcept
{
	const char *spanp;
	int d, sc;
	word lo, hi;

#if RETOK_CHECKING
	/* Stop here, at once and without a word, rather than fault inside. */
	if (delim == nullptr || lasts == nullptr)
		__builtin_trap();
#endif
	if (s == nullptr && (s = *lasts) == nullptr)
		return nullptr;

	d = static_cast<unsigned char>(delim[0]);
	if (d == 0)
		return tokenize(s, lasts, [](int) { return false; });
	sc = static_cast<unsigned char>(delim[1]);
	if (sc == 0)
		return tokenize(s, lasts, [d](int c) { return c == d; });

	/*
	 * Shift the set's bytes into lo, and from lo into hi, over lanes that
	 * start out holding its first byte: every lane holds a set byte.
	 */
	lo = hi = d * ones;
	for (spanp = delim + 1; sc != 0; sc = static_cast<unsigned char>(*++spanp)) {
		if (spanp == delim + 2 * lanes)	/* too long to hold */
			return tokenize(s, lasts, [delim](int c) {
				for (const char *p = delim; *p != 0; ++p)
					if (c == static_cast<unsigned char>(*p))
						return true;
				return false;
			});
		hi = hi << 8 | lo >> (8 * lanes - 8);
		lo = lo << 8 | word(sc);
	}
	if (spanp <= delim + lanes)
		return tokenize(s, lasts, [lo](int c) { return haszero(c * ones ^ lo) != 0; });
	return tokenize(s, lasts, [lo, hi](int c) {
		word b = c * ones;
		return (haszero(b ^ lo) | haszero(b ^ hi)) != 0;
	});
}

extern "C" char *strtok_r(char *, const char *, char **) noexcept
    __attribute__((__weak__, __alias__("_strtok_r")));

/*
 * strtok_r: split a string into tokens in place; the only state is the
 * caller's saved position.
 *
 * Compiled for size, it is the plain walk: the whole set is walked again
 * for every byte.  Otherwise the set is read once per call and held in
 * registers: the bytes of a set of up to three are compared directly; a
 * set of up to two words' worth is packed into words, a byte per lane, so
 * that one test compares a string byte with all of them; an empty or
 * longer one is walked.  Either way each string byte is read exactly once,
 * and nothing past either terminator.
 */
#define RETOK_DEFINITION_
#include "retok.h"

__asm__(".ident \"$Id$\"");

namespace {

/* Bytes are compared by value, whatever the signedness of char. */
[[gnu::always_inline]] inline int
byte(const char *p)
{
	return static_cast<unsigned char>(*p);
}

/*
 * The walk: the whole set again for every byte examined, from a start that
 * is not NULL.
 */
[[gnu::always_inline]] inline char *
walk(char *s, const char *delim, char **lasts)
{
	const char *spanp;
	int c, sc;
	char *tok;

	/* Skip leading delimiters.  The set's NUL is never compared here. */
cont:
	c = byte(s++);
	for (spanp = delim; (sc = byte(spanp++)) != 0;) {
		if (c == sc)
			goto cont;
	}

	if (c == 0) {		/* nothing but delimiters */
		*lasts = nullptr;
		return nullptr;
	}
	tok = s - 1;

	/*
	 * Scan the token.  The set's NUL takes part in the comparison, so the
	 * string's terminator ends the token the same way a delimiter does.
	 */
	for (;;) {
		c = byte(s++);
		spanp = delim;
		do {
			if ((sc = byte(spanp++)) == c) {
				if (c == 0)
					s = nullptr;
				else
					s[-1] = 0;
				*lasts = s;
				return tok;
			}
		} while (sc != 0);
	}
}

#if !defined(__OPTIMIZE_SIZE__)

/*
 * clang on PowerPC, whose code the timing model measured with and without
 * what this marks; GCC and the host were measured worse with it, or have
 * code that must stay as it is.
 */
#if defined(__clang__) && defined(__powerpc__)
#define RETOK_CLANG_PPC_ 1
#else
#define RETOK_CLANG_PPC_ 0
#endif

using word = unsigned long; /* one register: a lane per byte */
constexpr unsigned lanes = sizeof(word);
constexpr word ones = ~word(0) / 0xff;

/*
 * Hides what the compiler knows of x, so that it keeps x in one register
 * as it is: left to itself it rebuilds constants from immediates inside
 * the loops, masks bytes again, or carries a second pointer through them.
 */
template <class T>
[[gnu::always_inline]] inline void
pin(T &x)
{
	__asm__("" : "+r"(x));
}

/* pin(x) where the timing model found it earns its place: clang on PowerPC. */
template <class T>
[[gnu::always_inline]] inline void
clang_ppc_pin([[maybe_unused]] T &x)
{
#if RETOK_CLANG_PPC_
	pin(x);
#endif
}

/*
 * Whether some lane of w holds c; one and high are ones and ones << 7.
 * (The asm below hides from clang-tidy that c, w and one are used
 * together, which is what tells it they are not swapped by mistake.)
 */
[[gnu::always_inline]] inline bool
meets(int c, word w, word one, word high) // NOLINT(bugprone-easily-swappable-parameters)
{
#if defined(__powerpc__) && !defined(__powerpc64__)
	/*
	 * c in every lane by two inserts of a cycle each, where a multiply
	 * takes 4 or 5 on some cores and holds their only multiplier.  Written
	 * as shifts and ors, both compilers make a multiply of it again.
	 */
	word b = word(c);
	__asm__("rlwimi %0,%0,8,16,23\n\trlwimi %0,%0,16,0,15" : "+r"(b));
	word x = b ^ w;
#else
	word x = word(c) * one ^ w;
#endif
	return ((x - one) & ~x & high) != 0;
}

/*
 * Skip the bytes for which skips(c) holds (never a NUL), then scan the
 * token up to the first byte for which ends(c) holds: a delimiter or the
 * terminator.
 */
template <class Skips, class Ends>
[[gnu::always_inline]] inline char *
tokenize(char *s, char **lasts, Skips skips, Ends ends)
{
	int c;
	char *tok;

	pin(s);		/* its first byte is read here, once the set is known */
	c = byte(s);
	if (skips(c)) {
		do
			c = byte(++s);
		while (skips(c));
	}
	pin(s);
	if (c == 0) {		/* nothing but delimiters */
		*lasts = nullptr;
		return nullptr;
	}
	tok = s++;
	while (!ends(c = byte(s)))
		++s;
	/*
	 * clang, left to itself, merges the two stores to *lasts, so that the
	 * value stored holds a register through the loop above and it saves
	 * two at entry, on every call, and carries a copy of s a byte behind
	 * through that loop for s + 1.  Pinned, each exit keeps its store and
	 * s is one register.  Given the same, GCC spends a move per token on
	 * ppc32, and its x86-64 set8 scan lost a third.
	 */
	if (c == 0) {		/* the token runs to the end */
		*lasts = nullptr;
		clang_ppc_pin(tok);
		return tok;
	}
	clang_ppc_pin(s);
	*s = 0;
	*lasts = s + 1;
	clang_ppc_pin(tok);
	return tok;
}

#endif

} // namespace

extern "C" char *
_strtok_r(char *s, const char *delim, char **lasts) noexcept
{
#if !defined(__OPTIMIZE_SIZE__)
	const char *spanp;
	int d, d2, sc;
	word lo, hi, one, high;
#endif

#if RETOK_CHECKING
	/* Stop here, at once and without a word, rather than fault inside. */
	if (delim == nullptr || lasts == nullptr)
		__builtin_trap();
#endif
	/* Every call but a tokenization's first continues one. */
	if (__builtin_expect(s == nullptr, 1) && (s = *lasts) == nullptr)
		return nullptr;

#if !defined(__OPTIMIZE_SIZE__)
	d = byte(delim);
	if (d != 0) {
		sc = byte(delim + 1);
		if (sc == 0) {
			pin(d);
			/*
			 * Two compares, not one test such as (c ^ d) * c == 0:
			 * a multiply takes 4 or 5 cycles on some cores.
			 */
			return tokenize(s, lasts, [d](int c) { return c == d; },
			    [d](int c) { return c == d || c == 0; });
		}

		d2 = byte(delim + 2);
		if (d2 == 0 || byte(delim + 3) == 0) {
			/* Two or three bytes: a two-byte set has its second twice. */
			d2 = d2 != 0 ? d2 : sc;
			pin(d);
			pin(d2);
			return tokenize(s, lasts,
			    [=](int c) { return c == d || c == sc || c == d2; },
			    [=](int c) { return c == d || c == sc || c == d2 || c == 0; });
		}

		/*
		 * Up to two words' worth: shift the bytes into lo, and from lo
		 * into hi, over lanes that start out holding the first byte,
		 * so that every lane holds a set byte.
		 */
		pin(delim);	/* read it again here, rather than hold it all along */
		one = ones;
		pin(one);
		high = one << 7;
		lo = hi = word(d) * one;
		for (spanp = delim + 1; (sc = byte(spanp)) != 0; ++spanp) {
			if (spanp == delim + 2 * sizeof(word))
				return walk(s, delim, lasts);
			hi = hi << 8 | lo >> (8 * lanes - 8);
			lo = lo << 8 | word(sc);
		}
		if (lanes > 4 && spanp <= delim + lanes) {
			/*
			 * One word holds it.  A 32-bit word holds only the
			 * 4-byte sets, which do not earn the code.
			 */
			auto in_word = [=](int c) { return meets(c, lo, one, high); };
			return tokenize(s, lasts, in_word,
			    [in_word](int c) { return in_word(c) || c == 0; });
		}
		auto in_set = [=](int c) {
			return meets(c, lo, one, high) || meets(c, hi, one, high);
		};
#if RETOK_CLANG_PPC_
		/*
		 * clang branches on each test in turn: the NUL's first, on the
		 * load alone, is settled while the packed test runs.  GCC given
		 * the same order sets up a stack frame on every call, whatever
		 * the set.
		 */
		return tokenize(s, lasts, in_set, [in_set](int c) { return c == 0 || in_set(c); });
#else
		return tokenize(s, lasts, in_set, [in_set](int c) { return in_set(c) || c == 0; });
#endif
	}

#endif
	/* Empty, or too long to hold, or compiled for size. */
	return walk(s, delim, lasts);
}

extern "C" char *strtok_r(char *, const char *, char **) noexcept
    __attribute__((__weak__, __alias__("_strtok_r")));

// SPDX-License-Identifier: BSD-3-Clause
/*
 * strtok_r: split a string into tokens in place; the only state is the
 * caller's saved position.
 *
 * Compiled for size, it is the plain walk: the whole set is walked again
 * for every byte.  Otherwise the set is read once per call and held in
 * registers: the bytes of a set of up to three are compared directly; a
 * set of up to 16 is packed into as many words as it fills, a byte per
 * lane, so that one test compares a string byte with all of them; a
 * longer one keeps its first 16 so and walks the rest, or all of it where
 * it holds a letter; an empty one is walked.  Before that test, a string byte above every byte of the set,
 * or a letter where the set reaches above the letters but holds none, is
 * taken for a token byte at once, which most bytes of text are; so is,
 * before the walk of a set of 9 or more that clang on PowerPC does not
 * hold, a byte above its bound or, where lower-case letters lie at or
 * below that, a byte in none of the set's groups of eight byte values.  Either way each string byte is read exactly once, and nothing
 * past either terminator.  The dispatch on the set's size branches to
 * each way as a function of its own (but where a compiler makes no such
 * branch), which saves and lays out only what it needs.
 */
#define RETOK_DEFINITION_
#include "retok.h"

/*
 * With -fstack-protector, GCC on 32-bit PowerPC gives every function a
 * frame, two instructions a call, unless its saves need one anyway.  No
 * function here has a buffer for it to guard, so turning it off for them
 * guards nothing less; in one body, the frame came with the long sets'
 * saves.
 */
#if !defined(__clang__) && defined(__powerpc__) && !defined(__powerpc64__) && \
    !defined(__OPTIMIZE_SIZE__)
#define RETOK_FRAMELESS_ __attribute__((__optimize__("no-stack-protector")))
#else
#define RETOK_FRAMELESS_
#endif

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
 * The compilers and targets whose code was measured apart, and differs
 * where that showed a gain: clang on PowerPC, GCC on 32-bit PowerPC, and
 * PowerPC against the rest (which follow x86-64).
 */
#if !defined(__clang__) && defined(__powerpc__) && !defined(__powerpc64__)
#define RETOK_GCC_PPC32_ 1
#else
#define RETOK_GCC_PPC32_ 0
#endif
constexpr bool gcc_ppc32 = RETOK_GCC_PPC32_;
#if defined(__clang__) && defined(__powerpc__)
constexpr bool clang_ppc = true;
#else
constexpr bool clang_ppc = false;
#endif
#if defined(__powerpc__)
constexpr bool ppc = true;
#else
constexpr bool ppc = false;
#endif

/*
 * Whether c is the terminator, which ends one token of many bytes: said to
 * be rare where that lays the scan loops out with one taken branch a byte
 * (GCC on 32-bit PowerPC).  On x86-64 it costs instructions, even through
 * an inline function, so it is a macro.
 */
#if RETOK_GCC_PPC32_
#define RETOK_NUL_(c) __builtin_expect((c) == 0, 0)
#else
#define RETOK_NUL_(c) ((c) == 0)
#endif

/*
 * Whether x, said to be likely where that lays out the paths' own
 * functions (GCC): clang on PowerPC, whose paths share one body, lays it
 * out best as it is.
 */
#if defined(__clang__) && defined(__powerpc__)
#define RETOK_GOES_ON_(x) (x)
#else
#define RETOK_GOES_ON_(x) __builtin_expect((x), 1)
#endif

/*
 * Where every path shares one body, a helper that GCC would otherwise
 * call out of it, making the routine no leaf (has_letter()'s lanes on
 * s390x and MIPS); where the paths have bodies of their own, GCC inlines
 * it as it sees fit, in code that was measured.
 */
#if RETOK_GCC_PPC32_ || defined(__x86_64__)
#define RETOK_ONE_BODY_INLINE_
#else
#define RETOK_ONE_BODY_INLINE_ __attribute__((__always_inline__))
#endif

using word = unsigned long; /* one register: a lane per byte */
constexpr unsigned lanes = sizeof(word);
constexpr word ones = ~word(0) / 0xff;
/* The longest set held in words. */
constexpr unsigned most = 16;

/*
 * Hides what the compiler knows of x, so that it keeps x in one register
 * as it is: left to itself it rebuilds constants from immediates inside
 * the loops, masks bytes again, or carries a second pointer through them.
 * Each compiler and target gets only the pins that some workload shows
 * it gains from (each comment says which); bench/pin-table drops each in
 * turn and measures it, and writes the table of what each earns.
 * Targets other than PowerPC follow x86-64.
 */
template <class T>
[[gnu::always_inline]] inline void
pin(T &x)
{
	__asm__("" : "+r"(x));
}

/*
 * Where each pin is, so that a measurement can drop one at a time: the
 * build that defines RETOK_DROP_PIN_ as a site's name leaves that one out.
 */
enum class site {
	token_start,	/* s, as the token's first byte is read */
	skip_end,	/* s, from the skip to the scan */
	exit_s,		/* s, at the delimiter exit */
	exit_tok,	/* tok, at the delimiter exit */
	small_d,	/* d, the first byte of a set of two or three */
	small_d2,	/* d2, the third byte of such a set */
	packed_one,	/* the packing constant */
};
#if defined(RETOK_DROP_PIN_)
constexpr bool dropped(site at) { return at == site::RETOK_DROP_PIN_; }
#else
constexpr bool dropped(site) { return false; }
#endif

/* pin(x) at a site, for the compilers and targets where on holds. */
template <site at, bool on, class T>
[[gnu::always_inline]] inline void
pin_if([[maybe_unused]] T &x)
{
	if constexpr (on && !dropped(at))
		pin(x);
}

/*
 * c in every lane; one is ones.  (On 32-bit PowerPC the asm leaves one
 * unused, which hides from clang-tidy that the two are not swapped by
 * mistake.)
 */
[[gnu::always_inline]] inline word
spread(int c, [[maybe_unused]] word one) // NOLINT(bugprone-easily-swappable-parameters)
{
#if defined(__powerpc__) && !defined(__powerpc64__)
	/*
	 * Two inserts of a cycle each, where a multiply takes 4 or 5 on some
	 * cores and holds their only multiplier.  Written as shifts and ors,
	 * both compilers make a multiply of it again.
	 */
	word b = word(c);
	__asm__("rlwimi %0,%0,8,16,23\n\trlwimi %0,%0,16,0,15" : "+r"(b));
	return b;
#else
	return word(c) * one;
#endif
}

/* The lanes of x that hold zero, and below them, have bit 7 set in this. */
[[gnu::always_inline]] inline word
zero_lanes(word x, word one)
{
	return (x - one) & ~x;
}

/*
 * Whether some lane of the words w holds c; one and high are ones and
 * ones << 7.  (The asm of spread() hides from clang-tidy that c, one and
 * the words are used together, which is what tells it they are not
 * swapped by mistake.)
 */
template <class... W>
[[gnu::always_inline]] inline bool
meets(int c, word one, word high, W... w) // NOLINT(bugprone-easily-swappable-parameters)
{
	word b = spread(c, one);
	return ((zero_lanes(b ^ w, one) | ...) & high) != 0;
}

/* Offsets into the set, for put(). */
template <unsigned... i>
struct offsets {
};

/* offsets<from, ..., to - 1>. */
template <unsigned from, unsigned to, unsigned... i>
struct range_of {
	using type = typename range_of<from, to - 1, to - 1, i...>::type;
};
template <unsigned from, unsigned... i>
struct range_of<from, from, i...> {
	using type = offsets<i...>;
};
template <unsigned from, unsigned to>
using range = typename range_of<from, to>::type;

/* The k-th of the words w. */
template <unsigned k, class... W>
[[gnu::always_inline]] inline word &
nth(word &w, W &...rest)
{
	if constexpr (k == 0)
		return w;
	else
		return nth<k - 1>(rest...);
}

/*
 * Byte sc into word w: on PowerPC over lane i of its word, which holds a
 * set byte until then, a masked insert, one instruction for most lanes;
 * elsewhere entering at the bottom, a shift and an or, which x86-64 does
 * in fewer instructions than a masked insert.
 */
template <unsigned i>
[[gnu::always_inline]] inline void
enter(word &w, int sc)
{
	if constexpr (ppc) {
		constexpr unsigned at = 8 * (i % lanes);
		w = (w & ~(word(0xff) << at)) | word(sc) << at;
	} else {
		w = w << 8 | word(sc);
	}
}

/*
 * Each byte i of the set, up to its NUL, into word i / lanes of w;
 * whether no NUL was met.  Laid out for a set that goes on: only its end
 * is a branch taken.
 */
template <unsigned... i, class... W>
[[gnu::always_inline]] inline bool
put(const char *delim, offsets<i...>, W &...w)
{
	int sc;
	return ((RETOK_GOES_ON_((sc = byte(delim + i)) != 0) &&
	    (enter<i>(nth<i / lanes>(w...), sc), true)) && ...);
}

/* Every byte of the set is at most the lanes of w or'd together. */
template <class... W>
[[gnu::always_inline]] inline int
bound_of(W... w)
{
	word t = (w | ...);
	for (unsigned k = 8 * lanes / 2; k >= 8; k /= 2)
		t |= t >> k;
	return int(t & 0xff);
}

/*
 * Skip the bytes for which skips(c) holds (never a NUL), then scan the
 * token up to the first byte for which ends(c) holds: a delimiter or the
 * terminator.
 */
/*
 * Where the skip tests for a run of one delimiter, such as indentation,
 * which then costs a compare a byte rather than the set's test: nowhere,
 * before the set's test, or after it, at one place, which takes less code.
 */
enum class runs { none, before, after };

template <runs at = runs::none, bool lasts_first = false, class Skips, class Ends>
[[gnu::always_inline]] inline char *
tokenize(char *s, char **lasts, Skips skips, Ends ends)
{
	int c;
	char *tok;

	/*
	 * Its first byte is read here, once the set is known: GCC would read
	 * it early, and carry a second pointer through every loop (protocols,
	 * licence_words).  The second pin keeps s one register from skip to
	 * scan, where GCC would copy it (iso639_json on ppc32).
	 */
	pin_if<site::token_start, true>(s);
	c = byte(s);
	if constexpr (at == runs::after) {
		while (skips(c)) {
			int was = c;
			do
				c = byte(++s);
			while (c == was);
		}
	} else if constexpr (at == runs::before) {
		if (skips(c)) {
			int was;
			do {
				was = c;
				c = byte(++s);
			} while (c == was || skips(c));
		}
	} else if (skips(c)) {
		do
			c = byte(++s);
		while (skips(c));
	}
	pin_if<site::skip_end, (gcc_ppc32 || !ppc)>(s);
	if (c == 0) {		/* nothing but delimiters */
		*lasts = nullptr;
		return nullptr;
	}
	tok = s++;
	while (!ends(c = byte(s)))
		++s;
	/*
	 * clang on PowerPC, left to itself, merges the two stores to *lasts,
	 * so that the value stored holds a register through the loop above
	 * and it saves two at entry, on every call, and carries a copy of s a
	 * byte behind through that loop for s + 1.  Pinned here, s is one
	 * register and this exit keeps its store (set8 for s, fields for
	 * tok).  Given the same, GCC spends a move per token.
	 */
	if (c == 0) {		/* the token runs to the end */
		*lasts = nullptr;
		return tok;
	}
	pin_if<site::exit_s, clang_ppc>(s);
	if constexpr (lasts_first) {
		*lasts = s + 1;
		*s = 0;
	} else {
		*s = 0;
		*lasts = s + 1;
	}
	pin_if<site::exit_tok, clang_ppc>(tok);
	return tok;
}

/*
 * tokenize() for a set for which passes(c) holds of no byte, nor of NUL,
 * and in(c) holds of each byte: a byte that passes is a token byte at once.
 * With nul_first, the terminator is tested before in(c).
 */
template <bool nul_first, runs at, class Passes, class In>
[[gnu::always_inline]] inline char *
filtered(char *s, char **lasts, Passes passes, In in)
{
	return tokenize<at>(s, lasts,
	    [=](int c) { return !passes(c) && in(c); },
	    [=](int c) {
		    return !__builtin_expect(passes(c), 1) &&
			(nul_first ? c == 0 || in(c) : in(c) || c == 0);
	    });
}

/* Whether c, not NUL, is a byte of the set: the set walked from its first. */
[[gnu::always_inline]] inline bool
in_walk(int c, const char *delim)
{
	for (int sc; (sc = byte(delim++)) != 0;)
		if (c == sc)
			return true;
	return false;
}

/*
 * Whether c is an ASCII letter, of either case.  The bit above the byte
 * keeps GCC from narrowing the sum to a byte, which it would mask again.
 */
[[gnu::always_inline]] inline bool
letter(int c)
{
	return unsigned(c | 0x120) - 0x161 < 26;
}

/*
 * Whether some lane of the words w may hold an ASCII letter; one and high
 * are ones and ones << 7, from which the other constants take a shift or
 * an add each (GCC would multiply for 5).  With bit 7 of each lane cleared
 * and the case bit set, a lane is a letter where adding 0x1f carries into
 * bit 7 and adding 5 does not; neither carries out of its lane.  A lane at
 * or above 0x80 may be taken for a letter too, which only forgoes the
 * letter test.
 */
template <class... W>
[[gnu::always_inline]] inline bool
has_letter(word one, word high, W... w) // NOLINT(bugprone-easily-swappable-parameters)
{
	word four = one << 2;
	pin(four);
	word cased = one << 5, from = cased - one, past = four + one;
	word any = 0;
	auto lane = [&](word x) RETOK_ONE_BODY_INLINE_ {
		word y = (x | cased) & ~high;
		any |= (y + from) & ~(y + past);
	};
	(lane(w), ...);
	return (any & high) != 0;
}

/*
 * The bit of the group of eight byte values that holds c, the lowest
 * group at the top, so that a shift by the group brings it there.
 */
[[gnu::always_inline]] inline word
group(int c)
{
	return ~(~word(0) >> 1) >> (c >> 3);
}

/* Whether a bound lets some lower-case letter through the packed test. */
[[gnu::always_inline]] inline bool
above_letters(int bound)
{
	return bound >= 'a';
}

/*
 * Each path is a function of its own, entered from the dispatch by a tail
 * branch (b, jmp), so that it saves only the registers it uses and is laid
 * out alone; noipa keeps what the compiler learns of one path's code from
 * changing another's.  clang on 32-bit PowerPC makes no sibling calls: a
 * call there would make the routine no leaf, so its paths are inlined into
 * one body, as they are where a branch to a local function would need a
 * relocation (MIPS) or was not measured (the other ports).
 */
#if RETOK_GCC_PPC32_ || (defined(__x86_64__) && !defined(__clang__))
#define RETOK_PATH_ [[gnu::noipa]] RETOK_FRAMELESS_
#elif defined(__x86_64__)
#define RETOK_PATH_ [[gnu::noinline]]
#else
#define RETOK_PATH_ [[gnu::always_inline]] inline
#endif
/*
 * The three-byte path: a function of its own on PowerPC; elsewhere in the
 * dispatch's body, which it needs no saves in, where a branch to it would
 * cost more than it spares (words, and the two-byte sets, on x86-64).
 */
#if defined(__powerpc__)
#define RETOK_SHORT_PATH_ RETOK_PATH_
#else
#define RETOK_SHORT_PATH_ [[gnu::always_inline]] inline
#endif

/*
 * What the dispatch knew of the bytes it passes: none is NUL.  Each path
 * takes the routine's own arguments first, where they already are.  In
 * clang's one body the dispatch's own tests say so, and the hint only
 * moved its blocks.
 */
template <class... C>
[[gnu::always_inline]] inline void
set_bytes(C... c)
{
	bool nul = (!c || ...);
	if (!clang_ppc && nul)
		__builtin_unreachable();
}

/*
 * Two compares, not one test such as (c ^ d) * c == 0: a multiply takes 4
 * or 5 cycles on some cores.  No bound either: a byte below d, such as a
 * tab below a newline, would pay for it.  In the dispatch's body on every
 * target: it needs no saves, and a branch to it cost more than it spared
 * (fields, lines).
 */
[[gnu::always_inline]] inline char *
one_byte(char *s, const char *, char **lasts, int d)
{
	set_bytes(d);
	return tokenize(s, lasts, [d](int c) { return c == d; },
	    [d](int c) { return c == d || RETOK_NUL_(c); });
}

/*
 * Two bytes on PowerPC, compared one by one (iso3166_tab, ubuntu_csv): two
 * compares a byte, where the three-byte loops would compare the second
 * twice.  Its token's end stores in the other order, which GCC on 32-bit
 * PowerPC lays out with each exit after its own loops (words, protocols).
 */
RETOK_PATH_ char *
two_bytes(char *s, const char *, char **lasts, int d, int sc)
{
	set_bytes(d, sc);
	return tokenize<runs::none, true>(s, lasts,
	    [=](int c) { return c == d || c == sc; },
	    [=](int c) { return c == d || c == sc || RETOK_NUL_(c); });
}

/*
 * Three bytes (off PowerPC, two as well, the second twice, in fewer
 * instructions than loops of their own), compared one by one.  A bound
 * would save compares, and lose more: most bytes of text are above it, so
 * each compare's branch would be trained on the few bytes that are not,
 * and miss on most of them.
 */
RETOK_SHORT_PATH_ char *
three_bytes(char *s, const char *, char **lasts, int d, int sc, int d2)
{
	set_bytes(d, sc, d2);
	/*
	 * Left to themselves, GCC on x86-64 compares with d from memory, and
	 * clang on PowerPC rebuilds d2 in the loops (licence_words).
	 */
	pin_if<site::small_d, !ppc>(d);
	pin_if<site::small_d2, clang_ppc>(d2);
	/* The token's end stores in the other order on PowerPC, as two_bytes(). */
	return tokenize<runs::none, ppc>(s, lasts,
	    [=](int c) { return c == d || c == sc || c == d2; },
	    [=](int c) { return c == d || c == sc || c == d2 || RETOK_NUL_(c); });
}

/*
 * A set packed into the words w, of which no byte is above bound: a byte
 * above it is a token byte without the packed test.  Text is mostly
 * letters, which the bound passes while every set byte lies below the
 * lower-case ones (the blanks and punctuation people split on).
 */
template <bool nul_first, class... W>
[[gnu::always_inline]] inline char *
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
bounded(char *s, char **lasts, int bound, word one, W... w)
{
	word high = one << 7;
	/* Runs where the test is of more than two words (licence_punct). */
	constexpr runs at = sizeof...(w) > 2 ? runs::before : runs::none;
	return filtered<nul_first, at>(s, lasts, [bound](int c) { return c > bound; },
	    [=](int c) { return meets(c, one, high, w...); });
}

/*
 * A set packed into the words w that holds no letter: a letter is a token
 * byte without the packed test.  For a set with a byte above the letters,
 * such as a brace, a bar or a bracket, whose bound would pass none of them
 * (iso639_json, stdio_h, set6_high); two operations a byte more than the
 * bound.
 */
template <class... W>
[[gnu::always_inline]] inline char *
lettered(char *s, char **lasts, word one, W... w)
{
	word high = one << 7;
	return filtered<false, runs::after>(s, lasts, [](int c) { return letter(c); },
	    [=](int c) { return meets(c, one, high, w...); });
}

/*
 * clang's walk on PowerPC of a set it does not hold, behind a test that
 * passes most bytes of text: a byte above the set's bound where that lies
 * below the lower-case letters (licence_punct), else a byte in none of the
 * set's groups of eight byte values, which most letters are not (stdio_h,
 * iso639_json).
 */
[[maybe_unused]] RETOK_PATH_ char *
walk_below(char *s, const char *delim, char **lasts, int bound)
{
	return filtered<true, runs::after>(s, lasts, [bound](int c) { return c > bound; },
	    [delim](int c) { return in_walk(c, delim); });
}

[[maybe_unused]] RETOK_PATH_ char *
walk_grouped(char *s, const char *delim, char **lasts, word groups)
{
	return filtered<true, runs::after>(s, lasts,
	    [groups](int c) { return (groups << (c >> 3) & group(0)) == 0; },
	    [delim](int c) { return in_walk(c, delim); });
}

/*
 * The walk behind its test, for a set whose first bytes are packed into
 * the words w and whose other bytes start at delim + from.  The groups are
 * worked out only where the bound passes too few bytes; the bytes past the
 * words are then read again, through a pointer hidden from clang, which
 * would otherwise hold delim + from from the packing on every call.
 */
template <unsigned from, class... W>
[[gnu::always_inline]] inline char *
sifted(char *s, const char *delim, char **lasts, W... w)
{
	int sc;
	/*
	 * Folded here, the bound takes two instructions fewer than in
	 * bound_of(), whose loop clang keeps.
	 */
	word t = (w | ...);
	t |= t >> (8 * lanes / 2);
	if constexpr (lanes > 4)
		t |= t >> 16;
	int bound = int((t | t >> 8) & 0xff);
	for (const char *spanp = delim + from; (sc = byte(spanp)) != 0; ++spanp)
		bound |= sc;
	if (__builtin_expect(!above_letters(bound), 1))
		return walk_below(s, delim, lasts, bound);
	word groups = group(0);
	for (unsigned k = 0; k < 8 * lanes; k += 8)
		groups |= (group(int(w >> k & 0xff)) | ...);
	const char *spanp = delim;
	pin(spanp);
	for (spanp += from; (sc = byte(spanp)) != 0; ++spanp)
		groups |= group(sc);
	return walk_grouped(s, delim, lasts, groups);
}

/*
 * The walk: for the empty set, whose rest of the string is one token, and
 * a long set that holds a letter, which no workload splits on.
 */
RETOK_PATH_ char *
walked(char *s, const char *delim, char **lasts)
{
	return walk(s, delim, lasts);
}

/*
 * A set of 17 bytes or more: its first 16 packed into the words w, the
 * rest walked.  The sets people split text on with that many bytes hold no
 * letter (prose on its blanks, punctuation and brackets, sources on their
 * operators): a letter is a token byte at once, a byte in the words is a
 * delimiter at once, and only the other bytes walk the rest, whose cost
 * grows with the set, by a compare a byte, with no cliff.  A set with a
 * letter is walked.
 */
template <class... W>
RETOK_PATH_ char *
long_set(char *s, const char *delim, char **lasts, W... w)
{
	word one = ones;
	pin_if<site::packed_one, ppc>(one);
	word high = one << 7;
	const char *rest = delim + most;
	bool letters = has_letter(one, high, w...);
	for (const char *spanp = rest; !letters && *spanp != 0; ++spanp)
		letters = letter(byte(spanp));
	if (letters)
		return walked(s, delim, lasts);
	return filtered<true, runs::after>(s, lasts, [](int c) { return letter(c); },
	    [=](int c) { return meets(c, one, high, w...) || in_walk(c, rest); });
}

/*
 * A set of four bytes or more: up to 16 packed into as many words as it
 * fills, a byte per lane.  Every lane of every word starts out holding the
 * first byte, so that each holds a set byte, and each further byte takes
 * a lane of its own.  Each string byte is tested against as many words as
 * the set fills: the letter loop on three words serves a set of two,
 * whose third holds its first byte.
 */
RETOK_PATH_ char *
packed(char *s, const char *delim, char **lasts, int d, int sc, int d2)
{
	word one = ones;
	/*
	 * The constant as it is on PowerPC, which would rebuild it in the
	 * loops from two immediates.
	 */
	pin_if<site::packed_one, ppc>(one);
	set_bytes(d, sc, d2);
	word w0 = spread(d, one), w1 = w0;
	enter<1>(w0, sc);
	enter<2>(w0, d2);
	if constexpr (lanes > 4) {
		if (!put(delim, range<3, 8>{}, w0)) {
			int bound = bound_of(w0);
			if (!above_letters(bound) || has_letter(one, one << 7, w0))
				return bounded<false>(s, lasts, bound, one, w0);
			/* Both words, the second holding the first byte. */
			return lettered(s, lasts, one, w0, w1);
		}
		if (put(delim, range<8, most>{}, w0, w1) && byte(delim + most) != 0)
			return long_set(s, delim, lasts, w0, w1);
		int bound = bound_of(w0, w1);
		if (above_letters(bound) && !has_letter(one, one << 7, w0, w1))
			return lettered(s, lasts, one, w0, w1);
		return bounded<false>(s, lasts, bound, one, w0, w1);
	} else {
		word w2 = w1, w3 = w1;
		int words = 2;
		if (put(delim, range<3, 8>{}, w0, w1) && byte(delim + 8) != 0) {
			/*
			 * clang saves on entry every register that some path
			 * needs: each call would pay for the registers of more
			 * words.  A longer set is walked behind its test.
			 */
			if constexpr (clang_ppc)
				return sifted<8>(s, delim, lasts, w0, w1);
			words = 3;
			if (put(delim, range<8, 12>{}, w0, w1, w2) && byte(delim + 12) != 0) {
				if (put(delim, range<12, most>{}, w0, w1, w2, w3) &&
				    byte(delim + most) != 0)
					return long_set(s, delim, lasts, w0, w1, w2, w3);
				words = 4;
			}
		}
		int bound = bound_of(w0, w1, w2, w3);
		/*
		 * One probe of the four words, whose last holds the first byte
		 * in a shorter set: two probes would share their sums, which
		 * GCC then holds in registers saved on every call.
		 */
		if (!clang_ppc && above_letters(bound) && !has_letter(one, one << 7, w0, w1, w2, w3)) {
			if (words < 4)
				return lettered(s, lasts, one, w0, w1, w2);
			return lettered(s, lasts, one, w0, w1, w2, w3);
		}
		if (words == 2)
			return bounded<clang_ppc>(s, lasts, bound, one, w0, w1);
		return bounded<false>(s, lasts, bound, one, w0, w1, w2, w3);
	}
}

#endif

} // namespace

extern "C" RETOK_FRAMELESS_ char *
_strtok_r(char *s, const char *delim, char **lasts) noexcept
{
#if !defined(__OPTIMIZE_SIZE__)
	int d, sc, d2;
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
	/*
	 * Each set's case falls through to its branch, and a longer set goes
	 * on, past a branch that the e300 and the 405 guess wrong: none for
	 * one byte, one for two, two for three, three for more.  An empty set
	 * is the rare one.
	 */
	if (__builtin_expect((d = byte(delim)) == 0, 0))
		return walked(s, delim, lasts);
	if (RETOK_GOES_ON_((sc = byte(delim + 1)) == 0))
		return one_byte(s, delim, lasts, d);
	d2 = byte(delim + 2);
	if (ppc && RETOK_GOES_ON_(d2 == 0))
		return two_bytes(s, delim, lasts, d, sc);
	/*
	 * Off PowerPC, two bytes take the three bytes' path, the second
	 * twice, which GCC inlines apart.
	 */
	if constexpr (!ppc) {
		if (d2 == 0)
			return three_bytes(s, delim, lasts, d, sc, sc);
	}
	if (RETOK_GOES_ON_(byte(delim + 3) == 0))
		return three_bytes(s, delim, lasts, d, sc, d2);
	return packed(s, delim, lasts, d, sc, d2);
#else
	/* Compiled for size: the plain walk. */
	return walk(s, delim, lasts);
#endif
}

extern "C" char *strtok_r(char *, const char *, char **) noexcept
    __attribute__((__weak__, __alias__("_strtok_r")));

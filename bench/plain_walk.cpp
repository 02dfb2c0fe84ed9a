/*
 * The reference walk: one pass of the whole set for every string byte, as
 * the routine's behaviour is defined.  Built with the routine's flags, it is
 * the baseline that the benchmarks and instruction counts compare against.
 */
#include "plain_walk.h"

extern "C" char *
plain_strtok_r(char *s, const char *delim, char **lasts) noexcept
{
	const char *spanp;
	int c, sc;
	char *tok;

	if (s == nullptr && (s = *lasts) == nullptr)
		return nullptr;

	/* Skip leading delimiters.  The set's NUL is never compared here. */
cont:
	c = *s++;
	for (spanp = delim; (sc = *spanp++) != 0;) {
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
		c = *s++;
		spanp = delim;
		do {
			if ((sc = *spanp++) == c) {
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

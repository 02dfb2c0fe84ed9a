/*
 * strtok_r: split a string into tokens in place; the only state is the
 * caller's saved position.
 */
#define RETOK_DEFINITION_
#include "retok.h"

__asm__(".ident \"$Id$\"");

extern "C" char *
_strtok_r(char *s, const char *delim, char **lasts) noexcept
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

extern "C" char *strtok_r(char *, const char *, char **) noexcept
    __attribute__((__weak__, __alias__("_strtok_r")));

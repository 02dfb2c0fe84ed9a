/* SPDX-License-Identifier: BSD-3-Clause */
/*
 * A program with a strtok_r of its own: the library's weak alias yields to
 * it, and _strtok_r still runs the library's code.
 */
#include "retok.h"

#include <stdio.h>

static char mine[] = "mine";

char *
strtok_r(char *s, const char *delim, char **lasts)
{
	(void)s;
	(void)delim;
	*lasts = NULL;
	return mine;
}

int
main(void)
{
	char *(*volatile own)(char *, const char *, char **) = strtok_r;
	char *(*volatile lib)(char *, const char *, char **) = _strtok_r;
	char str[] = "a,b";
	char *lasts;
	int bad = 0;

	if (own(str, ",", &lasts) != mine || str[1] != ',')
		bad |= 1;
	if (own == lib)
		bad |= 2;
	if (lib(str, ",", &lasts) != str || lasts != str + 2 || str[1] != '\0')
		bad |= 4;
	if (lib(NULL, ",", &lasts) != str + 2 || lasts != NULL)
		bad |= 8;
	printf("%s (%d)\n", bad ? "FAIL" : "ok", bad);
	return bad != 0;
}

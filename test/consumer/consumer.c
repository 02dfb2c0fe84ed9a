/* SPDX-License-Identifier: BSD-3-Clause */
/* Tokenizes a line, then two strings interleaved; prints what it got. */
#include <retok.h>

#include <stdio.h>

int
main(void)
{
	char line[] = ",alpha, beta,,gamma,";
	char keys[] = "a:b:c", vals[] = "1 2 3";
	char *tok, *lasts, *k, *v, *klast, *vlast;

	for (tok = strtok_r(line, ", ", &lasts); tok != NULL;
	    tok = strtok_r(NULL, ", ", &lasts))
		printf("[%s]", tok);
	for (k = strtok_r(keys, ":", &klast), v = _strtok_r(vals, " ", &vlast);
	    k != NULL && v != NULL;
	    k = strtok_r(NULL, ":", &klast), v = _strtok_r(NULL, " ", &vlast))
		printf(" %s=%s", k, v);
	printf("\n");
	return lasts != NULL;
}

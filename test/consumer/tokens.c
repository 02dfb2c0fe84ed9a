/* SPDX-License-Identifier: BSD-3-Clause */
/*
 * Counts the lines and words of a file, tokenizing each line into words
 * while the file is tokenized into lines: two saved positions at once.
 * scripts/build runs it to show the library at work.
 */
#include <retok.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s FILE\n", argv[0]);
		return 2;
	}
	FILE *f = fopen(argv[1], "rb");
	if (f == NULL) {
		perror(argv[1]);
		return 1;
	}
	size_t cap = 1 << 16, len = 0, n;
	char *text = malloc(cap + 1);
	while (text != NULL && (n = fread(text + len, 1, cap - len, f)) > 0)
		if ((len += n) == cap)
			text = realloc(text, (cap *= 2) + 1);
	fclose(f);
	if (text == NULL)
		return 1;
	text[len] = '\0';

	unsigned long lines = 0, words = 0;
	const char *longest = "";
	char *line_pos, *word_pos;
	for (char *line = strtok_r(text, "\n", &line_pos); line != NULL;
	     line = strtok_r(NULL, "\n", &line_pos)) {
		lines++;
		for (char *w = strtok_r(line, " \t", &word_pos); w != NULL;
		     w = strtok_r(NULL, " \t", &word_pos)) {
			words++;
			if (strlen(w) > strlen(longest))
				longest = w;
		}
	}
	printf("%s: %lu bytes, %lu non-empty lines, %lu words, the longest \"%s\"\n", argv[1],
	    (unsigned long)len, lines, words, longest);
	free(text);
	return 0;
}

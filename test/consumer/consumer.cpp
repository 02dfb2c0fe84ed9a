// SPDX-License-Identifier: BSD-3-Clause
// Tokenizes a line, then two strings interleaved; prints what it got.
#include <retok.h>

#include <cstring>
#include <iostream>
#include <string>

int main()
{
	std::string line = ",alpha, beta,,gamma,";
	char keys[] = "a:b:c", vals[] = "1 2 3";
	char *lasts, *klast, *vlast;

	for (char *tok = strtok_r(&line[0], ", ", &lasts); tok;
	     tok = strtok_r(nullptr, ", ", &lasts))
		std::cout << '[' << tok << ']';
	char *k = strtok_r(keys, ":", &klast);
	char *v = _strtok_r(vals, " ", &vlast);
	for (; k && v; k = strtok_r(nullptr, ":", &klast), v = _strtok_r(nullptr, " ", &vlast))
		std::cout << ' ' << k << '=' << v;
	std::cout << '\n';
	return lasts != nullptr;
}

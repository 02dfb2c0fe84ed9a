// Tokenizes one workload once, with this library's strtok_r or with the
// plain walk, for counting the instructions executed inside either.
//
// usage: retok_count WORKLOAD retok|plain [BYTES]
#include "plain_walk.h"
#include "retok.h"
#include "workloads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
	if (argc < 3) {
		std::fprintf(stderr, "usage: %s WORKLOAD retok|plain [BYTES]\n", argv[0]);
		return 2;
	}
	std::size_t size = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1 << 16;
	auto fn = std::strcmp(argv[2], "plain") == 0 ? plain_strtok_r : _strtok_r;
	retok_bench::Workload w = retok_bench::workload(argv[1], size);
	if (w.name != nullptr) {
		std::size_t n = 0;
		char *lasts;
		for (char *tok = fn(&w.text[0], w.delim, &lasts); tok; tok = fn(nullptr, w.delim, &lasts))
			++n;
		std::fprintf(stderr, "%s %s bytes %zu tokens %zu\n", w.name, argv[2], size, n);
		return 0;
	}
	std::fprintf(stderr, "%s: no workload %s\n", argv[0], argv[1]);
	return 2;
}

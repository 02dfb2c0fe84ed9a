// Tokenizes one workload once, with this library, the plain walk or the
// workload's ceiling, for counting the instructions executed.
//
// usage: retok_count WORKLOAD library|plain|ceiling [BYTES]
#include "loops.h"
#include "workloads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
	if (argc < 3) {
		std::fprintf(stderr, "usage: %s WORKLOAD library|plain|ceiling [BYTES]\n", argv[0]);
		return 2;
	}
	std::size_t size = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1 << 16;
	retok_bench::Workload w = retok_bench::workload(argv[1], size);
	if (w.name == nullptr) {
		std::fprintf(stderr, "%s: no workload %s\n", argv[0], argv[1]);
		return 2;
	}
	std::size_t n;
	if (std::strcmp(argv[2], "library") == 0)
		n = loop_library(&w.text[0], w.delim);
	else if (std::strcmp(argv[2], "plain") == 0)
		n = loop_plain_walk(&w.text[0], w.delim);
	else if (std::strcmp(argv[2], "ceiling") == 0)
		n = w.ceiling(&w.text[0]);
	else {
		std::fprintf(stderr, "%s: no way %s\n", argv[0], argv[2]);
		return 2;
	}
	std::fprintf(stderr, "%s %s bytes %zu tokens %zu\n", w.name, argv[2], size, n);
	return 0;
}

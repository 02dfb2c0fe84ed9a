// SPDX-License-Identifier: BSD-3-Clause
// Tokenizes one workload once, with this library, the plain walk, or one
// of the workload's two references, for counting the instructions
// executed; or lists the workloads.
//
// usage: retok_count WORKLOAD library|plain|ceiling|limit [BYTES]
//        retok_count --list
#include "loops.h"
#include "workloads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
	if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
		// name, then the file its text comes from, or "-"
		for (const retok_bench::Workload &w : retok_bench::workloads())
			std::printf("%s %s\n", w.name, w.file ? w.file : "-");
		return 0;
	}
	if (argc < 3) {
		std::fprintf(stderr, "usage: %s WORKLOAD library|plain|ceiling|limit [BYTES]\n"
		    "       %s --list\n", argv[0], argv[0]);
		return 2;
	}
	std::size_t size = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1 << 16;
	retok_bench::Workload w = retok_bench::workload(argv[1], size);
	if (w.name == nullptr) {
		std::fprintf(stderr, "%s: no workload %s\n", argv[0], argv[1]);
		return 2;
	}
	char *buf = &w.text[0];
	std::size_t n;
	if (std::strcmp(argv[2], "library") == 0)
		n = loop_library(buf, w.delim);
	else if (std::strcmp(argv[2], "plain") == 0)
		n = loop_plain_walk(buf, w.delim);
	else if (std::strcmp(argv[2], "ceiling") == 0)
		n = w.ceiling(buf);
	else if (std::strcmp(argv[2], "limit") == 0)
		n = w.limit(buf, w.delim);
	else {
		std::fprintf(stderr, "%s: no way %s\n", argv[0], argv[2]);
		return 2;
	}
	// What the figures are per: the bytes tokenized, the NUL not counted.
	std::fprintf(stderr, "%s %s bytes %zu tokens %zu\n", w.name, argv[2], w.text.size() - 1, n);
	return 0;
}

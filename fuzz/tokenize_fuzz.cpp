// SPDX-License-Identifier: BSD-3-Clause
// libFuzzer target: the input chooses the sets, the string's bytes and the
// sequence of calls; every call is checked against the tests' model, with
// the string and each set against inaccessible pages.
//
// Input: [sets] then per set [len] [bytes...]; then [edge] [len] [bytes...]
// for the string, to which a NUL is appended; then per call [op], followed
// by [offset] when the call starts afresh.
#include "guarded.h"
#include "model.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using retok_test::Checker;
using retok_test::GuardedPage;
using retok_test::none;

namespace {

struct Reader {
	const std::uint8_t *p;
	std::size_t n;
	unsigned byte()
	{
		if (n == 0)
			return 0;
		--n;
		return *p++;
	}
};

constexpr unsigned max_sets = 4, max_set_len = 40, max_calls = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	static GuardedPage str_page, set_pages[max_sets];
	Reader in{data, size};

	unsigned nsets = 1 + in.byte() % max_sets;
	const char *sets[max_sets];
	for (unsigned i = 0; i < nsets; ++i) {
		std::string set;
		for (unsigned len = in.byte() % (max_set_len + 1); len > 0; --len) {
			unsigned b = in.byte();
			if (b == 0)
				break;
			set += static_cast<char>(b);
		}
		sets[i] = set_pages[i].place_at_end(set.c_str(), set.size() + 1);
	}

	// The string ends against the next page, or starts right after the
	// previous one.
	bool at_start = in.byte() & 1;
	std::string image;
	for (unsigned len = in.byte(); len > 0 && in.n > 0; --len)
		image += static_cast<char>(in.byte());
	image += '\0';
	char *buf = at_start ? str_page.place_at_start(image.data(), image.size())
	                     : str_page.place_at_end(image.data(), image.size());

	Checker k(buf, image, str_page.inaccessible(), &str_page);
	for (unsigned i = 0; i < max_calls && (i == 0 || in.n > 0); ++i) {
		unsigned op = in.byte();
		// Bit 7 (always on the first call): start afresh at an offset
		// chosen by the next byte.  Bits 0-1: the set for this call.
		std::size_t s_off = none;
		if (i == 0 || (op & 0x80) != 0)
			s_off = in.byte() % image.size();
		std::string why = k.call(s_off, sets[(op & 3) % nsets]);
		if (!why.empty()) {
			std::fprintf(stderr, "disagreement with the model: %s\n", why.c_str());
			std::abort();
		}
	}
	return 0;
}

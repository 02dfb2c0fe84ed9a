// SPDX-License-Identifier: BSD-3-Clause
// What the routine touches: nothing past the string's or the set's
// terminator, nothing before the string, no byte but the one it must write,
// and no store into *lasts when nothing is left.
#include "guarded.h"
#include "model.h"

#include <gtest/gtest.h>

#include <string>

using retok_test::Checker;
using retok_test::GuardedPage;

namespace {

const std::string strings[] = {"", ",", "a", "a,", ",a", ",,", "ab,,cd,", "abc",
    "\xff" "a\x80,\xff", std::string(300, 'x') + ",y" + std::string(200, ',')};
// Lengths around the one- and two-word limits of the packed sets, so that
// reading a set too far faults.
const std::string sets[] = {"", ",", ", ;", "\xff,", "bcd,", ",,,,,,,,", "bcdefgh,;",
    "bcdefghijklmno,", "bcdefghijklmnop,", "bcdefghijklmnopq,"};

// A few bytes that must survive every call around the string.
const std::string fence = "#%&";

enum class Edge { end, start };

// Tokenizes every string with every set, the string and the set each placed
// against an inaccessible page on the given side.
void tokenize_against(Edge edge)
{
	GuardedPage str_page, set_page;
	for (const std::string &set : sets) {
		const char *delim = edge == Edge::end
		    ? set_page.place_at_end(set.c_str(), set.size() + 1)
		    : set_page.place_at_start(set.c_str(), set.size() + 1);
		for (const std::string &str : strings) {
			// At the end of a page: fence, string, terminator, then the
			// guard.  At the start: the guard, string, terminator, fence.
			std::string image = edge == Edge::end ? fence + str + '\0'
			                                      : str + '\0' + fence;
			std::size_t s_off = edge == Edge::end ? fence.size() : 0;
			char *buf = edge == Edge::end
			    ? str_page.place_at_end(image.data(), image.size())
			    : str_page.place_at_start(image.data(), image.size());
			Checker k(buf, image, str_page.inaccessible(), &str_page);
			EXPECT_EQ(k.run_to_end(s_off, [&](std::size_t) { return delim; }), "");
		}
	}
}

TEST(Memory, NothingReadPastEitherTerminator)
{
	tokenize_against(Edge::end);
}

TEST(Memory, NothingReadBeforeTheStringOrTheSet)
{
	tokenize_against(Edge::start);
}

TEST(Memory, FinishedCallReadsNothingAndStoresNothing)
{
	// The set is unreadable and the saved position read-only: only reading
	// *lasts is allowed.
	GuardedPage slot, set_page;
	char **lasts = reinterpret_cast<char **>(slot.begin());
	*lasts = nullptr;
	slot.read_only();
	EXPECT_EQ(strtok_r(nullptr, set_page.inaccessible(), lasts), nullptr);
	EXPECT_EQ(*lasts, nullptr);
}

TEST(Memory, FirstCallNeverReadsTheSavedPosition)
{
	// *lasts points into an inaccessible page; following it would fault.
	GuardedPage page;
	char str[] = ",x,";
	char *lasts = page.inaccessible();
	EXPECT_EQ(strtok_r(str, ",", &lasts), str + 1);
	EXPECT_EQ(lasts, str + 3);
}

} // namespace

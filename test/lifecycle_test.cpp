// SPDX-License-Identifier: BSD-3-Clause
// Every kind of call, from every state of the saved position, with the
// result, *lasts and the string's bytes stated by hand.
#include "guarded.h"
#include "retok.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace std::string_literals;
using retok_test::GuardedPage;

namespace {

constexpr int null = -1;
constexpr int unset = -2;

struct Call {
	int s;             // offset into the buffer, or null
	const char *delim;
	int result;        // offset of the token, or null
	int lasts;         // offset of the saved position, or null
	std::string after; // the whole buffer after the call
	bool stores = true;
};

struct Row {
	const char *name;
	std::string buffer; // ends with an implicit NUL
	int lasts;          // before the first call: offset, null or unset
	std::vector<Call> calls;
};

const Row rows[] = {
	// From any state, a call with a string starts afresh.
	{"fresh, token ended by a delimiter", "ab,c", unset,
	    {{0, ",", 0, 3, "ab\0c"s}}},
	{"fresh, token ended by the terminator", "ab", unset,
	    {{0, ",", 0, null, "ab"}}},
	{"fresh, only delimiters", ",,", unset,
	    {{0, ",", null, null, ",,"}}},
	{"fresh, empty string", "", unset,
	    {{0, ",", null, null, ""}}},
	{"fresh over a saved position", "a,b\0c,d"s, 2,
	    {{4, ",", 4, 6, "a,b\0c\0d"s}}},
	{"fresh over a finished one", "x,y", null,
	    {{0, ",", 0, 2, "x\0y"s}}},
	// Continuing from a byte.
	{"continue, token ended by a delimiter", "a\0bc,d"s, 2,
	    {{null, ",", 2, 5, "a\0bc\0d"s}}},
	{"continue, token ended by the terminator", "a\0bc"s, 2,
	    {{null, ",", 2, null, "a\0bc"s}}},
	{"continue, only delimiters", "a\0,,"s, 2,
	    {{null, ",", null, null, "a\0,,"s}}},
	{"continue at the terminator stores NULL", "a\0"s, 2,
	    {{null, ",", null, null, "a\0"s}}},
	// Finished: nothing read, nothing written, *lasts not stored.
	{"finished", "a", null,
	    {{null, ",", null, null, "a", false}}},

	{"runs of delimiters", "a,b,,c", unset,
	    {{0, ",", 0, 2, "a\0b,,c"s},
	     {null, ",", 2, 4, "a\0b\0,c"s},
	     {null, ",", 5, null, "a\0b\0,c"s},
	     {null, ",", null, null, "a\0b\0,c"s, false}}},
	{"leading delimiters are skipped, not written", ",,a", unset,
	    {{0, ",", 2, null, ",,a"}}},
	{"trailing delimiter", "a,", unset,
	    {{0, ",", 0, 2, "a\0"s},
	     {null, ",", null, null, "a\0"s},
	     {null, ",", null, null, "a\0"s, false}}},
	{"empty set: the rest is one token", ",a b", unset,
	    {{0, "", 0, null, ",a b"}}},
	{"empty set on an empty string", "", unset,
	    {{0, "", null, null, ""}}},
	{"one-byte token at the end", "x", unset,
	    {{0, ",", 0, null, "x"}}},
	{"high bytes as delimiters and token bytes", "\x80\xff\x81\xff\xfe", unset,
	    {{0, "\xff", 0, 2, "\x80\0\x81\xff\xfe"s},
	     {null, "\xff", 2, 4, "\x80\0\x81\0\xfe"s},
	     {null, "\xff", 4, null, "\x80\0\x81\0\xfe"s},
	     {null, "\xff", null, null, "\x80\0\x81\0\xfe"s, false}}},
	{"repeated set bytes act as one", "baab", unset,
	    {{0, "aa", 0, 2, "b\0ab"s},
	     {null, "aa", 3, null, "b\0ab"s}}},
	{"each call uses its own set", "a,b;c,d", unset,
	    {{0, ";", 0, 4, "a,b\0c,d"s},
	     {null, ",", 4, 6, "a,b\0c\0d"s},
	     {null, "", 6, null, "a,b\0c\0d"s}}},
	{"a set with several bytes", " \tword\n\tnext ", unset,
	    {{0, " \t\n", 2, 7, " \tword\0\tnext "s},
	     {null, "\n\t ", 8, 13, " \tword\0\tnext\0"s},
	     {null, "\t\n ", null, null, " \tword\0\tnext\0"s}}},
};

class Lifecycle : public testing::TestWithParam<Row> {};

TEST_P(Lifecycle, ResultSavedPositionAndBytes)
{
	const Row &row = GetParam();
	GuardedPage str, slot;
	// The string ends at a page's last byte: a read past it faults.
	char *buf = str.place_at_end(row.buffer.c_str(), row.buffer.size() + 1);
	auto at = [&](int off) { return off == null ? nullptr : buf + off; };

	// The saved position lives in a page of its own.
	char **lasts = reinterpret_cast<char **>(slot.begin());
	*lasts = row.lasts == unset ? str.inaccessible() : at(row.lasts);

	for (std::size_t i = 0; i < row.calls.size(); ++i) {
		const Call &c = row.calls[i];
		SCOPED_TRACE("call " + std::to_string(i));
		// A call that writes no byte runs on a read-only string, so that
		// even a NUL written over the terminator shows; one that stores
		// nothing, on a read-only saved position.
		if (c.lasts == null)
			str.read_only();
		if (!c.stores)
			slot.read_only();
		char *got = strtok_r(at(c.s), c.delim, lasts);
		str.writable();
		slot.writable();
		EXPECT_EQ(got, at(c.result));
		EXPECT_EQ(*lasts, at(c.lasts));
		EXPECT_EQ(std::string(buf, row.buffer.size()), c.after);
		EXPECT_EQ(buf[row.buffer.size()], '\0');
	}
}

INSTANTIATE_TEST_SUITE_P(Table, Lifecycle, testing::ValuesIn(rows),
    [](const testing::TestParamInfo<Row> &info) {
	    std::string n;
	    for (const char *p = info.param.name; *p; ++p)
		    n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
	    return n;
    });

} // namespace

// SPDX-License-Identifier: BSD-3-Clause
// Every short string over a small alphabet, tokenized call by call beside
// the model: one set throughout, a different set on each call, and a fresh
// start part-way through.
#include "guarded.h"
#include "model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using retok_test::Checker;
using retok_test::GuardedPage;
using retok_test::model_call;
using retok_test::none;

namespace {

// Delimiter bytes, a token byte, and bytes with the top bit set (negative
// as a signed char) that serve as both.
constexpr char alphabet[] = {',', ';', 'a', '\x80', '\xff'};
constexpr std::size_t max_len = 7;

// The routine holds a set in one of several ways, by its length: empty,
// one byte, two, three, one word's worth, two, three or four words, up to
// 16 bytes (8 where a build holds fewer), and longer: the first 16 in words
// and the rest walked.  Each size at and around
// those limits (some follow the word size) is tried with bytes of the alphabet first, in the middle
// and last, high bytes among them; the other bytes of a long set are in no
// string.  Without 'a', a packed set holds bytes above the letters but no
// letter, and passes letters at once; with 'a', in the middle or last, it
// must not.
std::vector<std::string> make_sets()
{
	std::vector<std::string> out = {"", ",", "\xff", "a", ",;", "\xff;", ";;,",
	    "\x80\xff,", ";,a", "aa"};
	constexpr std::size_t lanes = sizeof(unsigned long);
	const std::size_t sizes[] = {4, 5, lanes - 1, lanes, lanes + 1, 2 * lanes - 1,
	    2 * lanes, 2 * lanes + 1, 2 * lanes + 2, 3 * lanes - 1, 3 * lanes, 3 * lanes + 1, 15,
	    16, 17, 18, 40};
	// first, middle, last
	const char picks[][3] = {{'\x80', ',', '\xff'}, {';', '\xff', '\x80'}, {'\xff', 'a', ','},
	    {',', ';', 'a'}};
	for (std::size_t n : sizes) {
		// Past 18 bytes no size holds more words: 40 stands for them
		// (past the 32 that four 64-bit words would hold).
		if (n > 18 && n != 40)
			continue;
		for (const char *pick : picks) {
			std::string set;
			for (std::size_t i = 0; i < n; ++i) // 0x01.., or high: 0x90..
				set += static_cast<char>(i % 2 ? 0x90 + i : 1 + i);
			set[0] = pick[0];
			set[n / 2] = pick[1];
			set[n - 1] = pick[2];
			if (std::find(out.begin(), out.end(), set) == out.end())
				out.push_back(set);
		}
	}
	return out;
}
const std::vector<std::string> set_strings = make_sets();
const std::vector<const char *> sets = [] {
	std::vector<const char *> v;
	for (const std::string &s : set_strings)
		v.push_back(s.c_str());
	return v;
}();
const std::size_t nsets = sets.size();

// Calls f on every string of up to max_len bytes over the alphabet.
template <class F>
void each_string(F f)
{
	std::vector<std::size_t> digits;
	for (std::size_t len = 0; len <= max_len; ++len) {
		digits.assign(len, 0);
		for (;;) {
			std::string str;
			for (std::size_t d : digits)
				str += alphabet[d];
			f(str);
			std::size_t i = 0;
			while (i < len && ++digits[i] == sizeof alphabet)
				digits[i++] = 0;
			if (i == len)
				break;
		}
	}
}

class Exhaustive : public testing::Test {
protected:
	// Tokenizes str, placed to end at the page's last byte, with run;
	// reports the first disagreement and stops the test there.
	template <class Run>
	void check(const std::string &str, Run run)
	{
		std::string image = str + '\0';
		char *buf = page_.place_at_end(image.data(), image.size());
		Checker k(buf, image, page_.inaccessible(), &page_);
		std::string why = run(k);
		++sequences_;
		if (!why.empty() && failures_++ < 5)
			ADD_FAILURE() << why;
	}

	// Tokenizes str with set on every call.
	void check_set(const std::string &str, const char *set)
	{
		check(str, [&](Checker &k) {
			return k.run_to_end(0, [&](std::size_t) { return set; });
		});
	}

	void TearDown() override
	{
		EXPECT_EQ(failures_, 0u);
		RecordProperty("sequences", std::to_string(sequences_));
	}

	GuardedPage page_;
	std::size_t sequences_ = 0;
	std::size_t failures_ = 0;
};

TEST_F(Exhaustive, OneSetThroughout)
{
	each_string([&](const std::string &str) {
		for (const char *set : sets)
			check_set(str, set);
	});
}

TEST_F(Exhaustive, ADifferentSetOnEachCall)
{
	each_string([&](const std::string &str) {
		for (std::size_t first = 0; first < nsets; ++first)
			check(str, [&](Checker &k) {
				return k.run_to_end(0, [&](std::size_t i) {
					return sets[(first + i) % nsets];
				});
			});
	});
}

TEST_F(Exhaustive, AFreshStartPartWay)
{
	// After one call, start again at each offset of the same buffer, the
	// first call's NUL (if any) in place, with a saved position to override.
	each_string([&](const std::string &str) {
		for (std::size_t at = 0; at <= str.size(); ++at)
			check(str, [&](Checker &k) {
				std::string why = k.call(0, ",");
				if (!why.empty())
					return why;
				return k.run_to_end(at, [&](std::size_t i) {
					return sets[(at + i) % nsets];
				});
			});
	});
}

// Sets of every size from 1 to 40, past the longest the routine holds, of
// distinct bytes spaced so that a byte one away from a set byte is in none:
// - low and high bytes alternating, 0x01, 0xff, 0x07, 0xf9, ..., and the
//   same with bit 7 flipped throughout;
// - odd bytes ascending, 0x01, 0x03, ..., and the same all high: from each
//   offset 2^k on, every byte lies above the or of the 2^k before that, so
//   that a bound of the set's range drawn from only its first bytes is low;
// - those low bytes with 0xff, above all of them, first, in the middle or
//   last.
// Then sets around the letters, at and around each size where the words
// tested change (4 and 8 bytes for 32-bit words, 8 and 16 for 64-bit, 12
// and 16 where a 32-bit set fills its third and fourth word, and one past
// the longest held): bytes above the lower-case letters, or high ones
// whose lower 7 bits are none ('{', 0x7f, 0xc0, 0xdb, ...), alternating
// with those between the cases and below them ('[', '`', '@', ' ', ...),
// no letter among them, from every offset of that cycle, so that a packed
// set passes letters at once; and each of those from the cycle's start
// with a letter at either end of either case, or a high byte whose lower
// 7 bits are one, in each place in turn, so that it must not.
std::vector<std::string> spaced_sets()
{
	std::vector<std::string> out;
	auto add = [&](const std::string &set) {
		if (std::find(out.begin(), out.end(), set) == out.end())
			out.push_back(set);
	};
	for (std::size_t n = 1; n <= 40; ++n) {
		std::string ascending[2];
		for (int flip : {0, 0x80}) {
			std::string alternating;
			for (std::size_t i = 0; i < n; ++i) {
				alternating += static_cast<char>((i % 2 ? 0xff - 3 * (i - 1) : 1 + 3 * i) ^ flip);
				ascending[flip != 0] += static_cast<char>((1 + 2 * i) ^ flip);
			}
			add(alternating);
			add(ascending[flip != 0]);
		}
		for (std::size_t at : {std::size_t(0), n / 2, n - 1}) {
			std::string set = ascending[0].substr(0, n - 1);
			set.insert(at, 1, '\xff');
			add(set);
		}
	}
	const std::string around = "{[|\\}]~^\x7f_\x80`\xc0@\xdb \xe0,\xfb;\xff";
	for (std::size_t n : {3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17}) {
		for (std::size_t from = 0; from < around.size(); ++from) {
			std::string set;
			for (std::size_t i = 0; i < n; ++i)
				set += around[(from + i) % around.size()];
			add(set);
		}
		for (std::size_t at = 0; at < n; ++at)
			for (char letter : {'A', 'Z', 'a', 'z', '\xc1', '\xda', '\xe1', '\xfa'}) {
				std::string set = around.substr(0, n);
				set[at] = letter;
				add(set);
			}
	}
	return out;
}

// A token byte, in none of the sets below.
constexpr char t = 'x';

// c, which must be skipped where it is a delimiter and end the token.
std::string around(int c)
{
	const char b = static_cast<char>(c);
	return {b, t, b, t};
}

// The or of the set's bytes: no byte of it is above this.
int or_of(const std::string &set)
{
	int bound = 0;
	for (unsigned char b : set)
		bound |= b;
	return bound;
}

// The bytes at either edge of each test that passes a byte at once: the
// letter test's, NUL's neighbours, and the high bytes whose lower 7 bits
// are at an edge of the letters.
constexpr unsigned char edges[] = {'@', 'A', 'Z', '[', '`', 'a', 'z', '{', 0x7f, 0x80, 0xc0,
    0xc1, 0xda, 0xdb, 0xe0, 0xe1, 0xfa, 0xfb, 0x01, 0xff};

TEST_F(Exhaustive, EverySetByteAndItsNearMisses)
{
	// Each byte of the set, each byte not in it that is one away from a
	// set byte or differs from it in bit 7 only, each edge above, and the
	// or of the set's bytes and the bytes on either side of it: each alone
	// and inside a token.  Then runs of each set byte: to the end, broken
	// by a near miss, and followed by a run of the next set byte.
	for (const std::string &set : spaced_sets()) {
		auto in_set = [&](int b) { return set.find(static_cast<char>(b)) != none; };
		ASSERT_FALSE(in_set(t));
		const int bound = or_of(set);
		std::vector<int> probes(std::begin(edges), std::end(edges));
		probes.insert(probes.end(), {bound - 1, bound, bound + 1});
		for (unsigned char b : set)
			probes.insert(probes.end(), {b, b ^ 0x80, b - 1, b + 1});
		std::sort(probes.begin(), probes.end());
		probes.erase(std::unique(probes.begin(), probes.end()), probes.end());
		std::vector<std::string> strings;
		for (int p : probes)
			if (p > 0 && p <= 0xff) {
				const char c = static_cast<char>(p);
				strings.push_back({c});
				strings.push_back({t, c, t});
			}
		for (std::size_t i = 0; i < set.size(); ++i) {
			const char b = set[i], next = set[(i + 1) % set.size()];
			strings.push_back({b, b, b});
			strings.push_back({b, b, next, next, b, t});
			const int u = static_cast<unsigned char>(b);
			for (int miss : {u ^ 0x80, u - 1, u + 1, int{t}})
				if (miss > 0 && miss <= 0xff && !in_set(miss))
					strings.push_back({t, b, b, static_cast<char>(miss), b, b});
		}
		for (const std::string &str : strings)
			check_set(str, set.c_str());
	}
}

// At each offset where the routine reads the set to tell its size (1, 2,
// 3, 8, 12 and 16: sets of 2, 3, 4, 9, 13 and 17 bytes, where a set fills a
// second 64-bit word and a third 32-bit one), every byte value, 0x01 and up,
// that is not already in the set,
// among bytes above all of them, last or with one more byte after it: a
// size test that takes some value there for the set's end drops that byte
// from the set, or the one after it.
TEST_F(Exhaustive, EveryByteAtEachSizeLimit)
{
	for (std::size_t at : {1, 2, 3, 8, 12, 16})
		for (std::size_t n : {at + 1, at + 2}) {
			std::string set;
			for (std::size_t i = 0; i + 1 < n; ++i)
				set += static_cast<char>(0xff - i);
			set.insert(at, 1, '\0');
			for (int v = 1; v <= 0xff - int(n - 1); ++v) {
				set[at] = static_cast<char>(v);
				for (std::size_t i = at; i < n; ++i)
					check_set(around(static_cast<unsigned char>(set[i])), set.c_str());
			}
		}
}

// For each size of set that the routine packs into words (4 to 16 bytes,
// and the 16 it packs of a longer one) and each place in it, a set whose
// byte there alone holds the top bit of any (0x80, 0x40, ..., down to the
// least that leaves room for the others below it), so that a bound that
// misses the lane holding it, in whichever word, lies below that byte.
// The others are consecutive: with 0x80 letters, so that the bound rather
// than the letter test is what passes bytes, and with 0x40 the byte itself
// is one.  Then '@' or 0x80 among blanks and punctuation, as text is split
// on: a fold that shifts a bit too far carries stray bits down from the
// lanes that hold the first byte, which hide it from some sets and not
// from these.  The byte, the set's bound and the byte above the bound are
// each tried as a delimiter.
TEST_F(Exhaustive, EveryLaneOfTheBound)
{
	const std::string punctuation = " \n,\t\r!\"#$%&'()*+-.";
	auto check_bound = [&](const std::string &set, int top) {
		const int bound = or_of(set);
		for (int c : {top, bound, bound + 1})
			if (c <= 0xff)
				check_set(around(c), set.c_str());
	};
	for (std::size_t n = 4; n <= punctuation.size() + 1; ++n)
		for (std::size_t at = 0; at < n; ++at) {
			for (int top = 0x80; top >= int(n); top /= 2) {
				std::string set;
				for (std::size_t i = 0; i + 1 < n; ++i)
					set += static_cast<char>((top == 0x80 ? 'A' : 1) + int(i));
				set.insert(at, 1, static_cast<char>(top + 1));
				check_bound(set, top + 1);
			}
			for (int top : {int{'@'}, 0x80}) {
				std::string set = punctuation.substr(0, n - 1);
				set.insert(at, 1, static_cast<char>(top));
				check_bound(set, top);
			}
		}
}

// The model itself, on a case worked by hand, so that a fault shared by
// the library and the model cannot pass unseen.
TEST(Model, WorkedExample)
{
	std::string buf("a,b,,c\0", 7);
	EXPECT_EQ(model_call(buf, 0, ",").result, 0u);
	auto e = model_call(buf, 2, ",");
	EXPECT_EQ(e.result, 2u);
	EXPECT_EQ(e.lasts, 4u);
	e = model_call(buf, 4, ",");
	EXPECT_EQ(e.result, 5u);
	EXPECT_EQ(e.lasts, none);
	EXPECT_EQ(buf, std::string("a\0b\0,c\0", 7));
	EXPECT_EQ(model_call(buf, 6, ",").result, none);
	EXPECT_FALSE(model_call(buf, none, ",").stores);
}

} // namespace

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
// one byte, two or three, one word's worth, up to 16 bytes (8 where a build
// holds fewer), longer.  Each size at and around those limits (some follow
// the word size) is tried with bytes of the alphabet first, in the middle
// and last, high bytes among them; the other bytes of a long set are in no
// string.
std::vector<std::string> make_sets()
{
	std::vector<std::string> out = {"", ",", "\xff", "a", ",;", "\xff;", ";;,",
	    "\x80\xff,", ";,a", "aa"};
	constexpr std::size_t lanes = sizeof(unsigned long);
	const std::size_t sizes[] = {4, 5, lanes - 1, lanes, lanes + 1, 2 * lanes - 1,
	    2 * lanes, 2 * lanes + 1, 2 * lanes + 2, 15, 16, 17, 18, 40};
	// first, middle, last
	const char picks[][3] = {{'\x80', ',', '\xff'}, {';', '\xff', '\x80'}, {'\xff', 'a', ','}};
	for (std::size_t n : sizes) {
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
			check(str, [&](Checker &k) {
				return k.run_to_end(0, [&](std::size_t) { return set; });
			});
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
	return out;
}

TEST_F(Exhaustive, EverySetByteAndItsNearMisses)
{
	// Each byte of the set in turn, alone and inside a token; then each
	// byte that is not in the set but one away from a set byte or differs
	// from it in bit 7 only, alone and inside a token.
	for (const std::string &set : spaced_sets()) {
		auto in_set = [&](int b) { return set.find(static_cast<char>(b)) != none; };
		const char t = 'x';
		ASSERT_FALSE(in_set(t));
		std::vector<std::string> strings;
		for (unsigned char b : set) {
			strings.push_back({static_cast<char>(b)});
			strings.push_back({t, static_cast<char>(b), t});
			for (int miss : {b ^ 0x80, b - 1, b + 1})
				if (miss > 0 && miss <= 0xff && !in_set(miss)) {
					strings.push_back({static_cast<char>(miss)});
					strings.push_back({t, static_cast<char>(miss), t});
				}
		}
		for (const std::string &str : strings)
			check(str, [&](Checker &k) {
				return k.run_to_end(0, [&](std::size_t) { return set.c_str(); });
			});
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

// Every short string over a small alphabet, tokenized call by call beside
// the model: one set throughout, a different set on each call, and a fresh
// start part-way through.
#include "guarded.h"
#include "model.h"

#include <gtest/gtest.h>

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

// Empty, one byte, several, repeats, high bytes; and sets long enough to
// fill one word, two words or more, with the alphabet's bytes first and
// last, where packing them could go wrong.
const char *const sets[] = {"", ",", ",;", ";;,", "\xff", "\x80\xff,", "a",
    "\x80\x02\x03\x04\x05\x06\x07,",
    ";\x02\x03\x04\x05\x06\x07\x08\xff",
    "a\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e;\x80",
    ",\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10" "a"};
constexpr std::size_t nsets = sizeof sets / sizeof sets[0];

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
		Checker k(buf, image, page_.inaccessible());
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

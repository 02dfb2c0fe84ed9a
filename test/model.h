// SPDX-License-Identifier: BSD-3-Clause
// An independent model of the tokenizer, and a checker that runs the
// library beside it call by call.
//
// The model works on byte offsets with string_view searches for the first
// byte in and out of the set; it shares nothing with the library's walk.
#ifndef RETOK_TEST_MODEL_H
#define RETOK_TEST_MODEL_H

#include "guarded.h"
#include "retok.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

namespace retok_test {

constexpr std::size_t none = std::string_view::npos;

struct Expect {
	std::size_t result; // offset of the token, or none for NULL
	std::size_t lasts;  // offset of the saved position, or none for NULL
	bool stores;        // whether *lasts is written at all
};

// One call on buf, starting at offset start (none: nothing is left).
inline Expect model_call(std::string &buf, std::size_t start, std::string_view set)
{
	if (start == none)
		return {none, none, false};
	std::size_t term = buf.find('\0', start);
	std::string_view str(buf.data() + start, term - start);
	std::size_t b = str.find_first_not_of(set);
	if (b == none)
		return {none, none, true};
	std::size_t e = str.find_first_of(set, b);
	if (e == none)
		return {start + b, none, true};
	buf[start + e] = '\0';
	return {start + b, start + e + 1, true};
}

// Runs strtok_r on a real buffer and the model on its mirror, and compares
// the result, *lasts and every byte of the buffer after each call.
class Checker {
public:
	// base: the real buffer, equal to image, which holds its terminator.
	// With a page (the one base lies in), the calls that must write
	// nothing get the string through its read-only view.
	Checker(char *base, std::string image, char *poison,
	    const GuardedPage *page = nullptr)
	    : base_(base), mirror_(std::move(image)), lasts_(poison), page_(page)
	{
	}

	// s_off: offset to start afresh at, or none to continue.
	// Returns an empty string when library and model agree.
	std::string call(std::size_t s_off, const char *set, Expect *seen = nullptr)
	{
		std::size_t start = s_off != none ? s_off : pos_;
		Expect want = model_call(mirror_, start, set);
		char *before = lasts_;
		char *view = page_ && want.lasts == none ? page_->read_only_view(base_) : base_;
		char *slot = moved(lasts_, base_, view);
		char *got = moved(strtok_r(s_off != none ? view + s_off : nullptr, set, &slot),
		    view, base_);
		lasts_ = moved(slot, view, base_);
		if (want.stores)
			pos_ = want.lasts;
		if (seen)
			*seen = want;

		char *want_lasts = want.stores ? at(want.lasts) : before;
		if (got == at(want.result) && lasts_ == want_lasts &&
		    std::memcmp(base_, mirror_.data(), mirror_.size()) == 0)
			return {};

		std::ostringstream why;
		why << "result " << off(got) << " (want " << off(at(want.result))
		    << "), *lasts " << off(lasts_) << " (want " << off(want_lasts)
		    << "), bytes \"" << printable(std::string(base_, mirror_.size()))
		    << "\" (want \"" << printable(mirror_) << "\"), call from "
		    << off(s_off != none ? base_ + s_off : nullptr) << " with set \""
		    << printable(set) << "\"";
		return why.str();
	}

	// Calls until the result is NULL, then once more; set_for(i) names the
	// set of call i.  Returns the first disagreement, or an empty string.
	template <class Sets>
	std::string run_to_end(std::size_t s_off, Sets set_for, std::size_t first = 0)
	{
		for (std::size_t i = first;; ++i) {
			Expect e;
			std::string why = call(i == first ? s_off : none, set_for(i), &e);
			if (!why.empty())
				return why;
			if (e.result == none)
				return call(none, set_for(i + 1));
		}
	}

private:
	// p, if it lies in the buffer as seen from one base, as seen from the
	// other; any other pointer as it is.
	char *moved(char *p, char *from, char *to) const
	{
		auto a = reinterpret_cast<std::uintptr_t>(p), f = reinterpret_cast<std::uintptr_t>(from);
		if (p == nullptr || a - f >= mirror_.size())
			return p;
		return to + (a - f);
	}
	char *at(std::size_t o) const { return o == none ? nullptr : base_ + o; }
	std::string off(const char *p) const
	{
		if (p == nullptr)
			return "NULL";
		return "+" + std::to_string(p - base_);
	}
	static std::string printable(std::string_view b)
	{
		std::ostringstream o;
		for (unsigned char ch : b) {
			if (ch >= 0x20 && ch < 0x7f)
				o << ch;
			else
				o << "\\x" << std::hex << int(ch) << std::dec;
		}
		return o.str();
	}

	char *base_;
	std::string mirror_;
	char *lasts_;
	const GuardedPage *page_;
	std::size_t pos_ = none;
};

} // namespace retok_test

#endif

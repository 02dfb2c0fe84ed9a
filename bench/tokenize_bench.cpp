// SPDX-License-Identifier: BSD-3-Clause
// Tokenizing a large buffer: this library's strtok_r beside its two
// references (the ceiling and the rule-bound limit), the plain walk and
// what a C or C++ user would pick instead, on every workload.  Every way counts the same tokens; the buffer is restored,
// untimed, before each pass.
#include "loops.h"
#include "workloads.h"

#include <absl/strings/str_split.h>
#include <benchmark/benchmark.h>
#include <boost/tokenizer.hpp>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using retok_bench::Workload;

constexpr std::size_t buffer_size = std::size_t(1) << 21; // 2 MiB

// Each way takes the workload, the buffer (which it may write into) and
// its length, and returns the number of tokens; every token reaches a
// compiler barrier.
using Way = std::size_t (*)(const Workload &w, char *buf, std::size_t len);

std::size_t with_library(const Workload &w, char *buf, std::size_t)
{
	return loop_library(buf, w.delim);
}

std::size_t with_ceiling(const Workload &w, char *buf, std::size_t)
{
	return w.ceiling(buf);
}

std::size_t with_limit(const Workload &w, char *buf, std::size_t)
{
	return w.limit(buf, w.delim);
}

std::size_t with_plain_walk(const Workload &w, char *buf, std::size_t)
{
	return loop_plain_walk(buf, w.delim);
}

std::size_t with_strspn(const Workload &w, char *buf, std::size_t)
{
	const char *delim = w.delim;
	std::size_t n = 0;
	for (char *p = buf;;) {
		p += std::strspn(p, delim);
		if (*p == '\0')
			return n;
		char *tok = p;
		p += std::strcspn(p, delim);
		if (*p != '\0')
			*p++ = '\0';
		benchmark::DoNotOptimize(tok);
		++n;
	}
}

std::size_t with_strsep(const Workload &w, char *buf, std::size_t)
{
	const char *delim = w.delim;
	std::size_t n = 0;
	for (char *p = buf, *tok; (tok = strsep(&p, delim)) != nullptr;) {
		if (*tok == '\0')
			continue;
		benchmark::DoNotOptimize(tok);
		++n;
	}
	return n;
}

std::size_t with_string_view(const Workload &w, char *buf, std::size_t len)
{
	const char *delim = w.delim;
	std::string_view text(buf, len), set(delim);
	std::size_t n = 0;
	for (std::size_t b = text.find_first_not_of(set); b != text.npos;
	     b = text.find_first_not_of(set, b)) {
		std::size_t e = text.find_first_of(set, b);
		std::string_view tok = text.substr(b, e - b);
		benchmark::DoNotOptimize(tok);
		++n;
		b = e;
	}
	return n;
}

std::size_t with_absl(const Workload &w, char *buf, std::size_t len)
{
	const char *delim = w.delim;
	std::size_t n = 0;
	// Debian's Abseil has a string_view of its own.
	for (absl::string_view tok :
	    absl::StrSplit(absl::string_view(buf, len), absl::ByAnyChar(delim), absl::SkipEmpty())) {
		benchmark::DoNotOptimize(tok.data());
		++n;
	}
	return n;
}

std::size_t with_boost(const Workload &w, char *buf, std::size_t len)
{
	const char *delim = w.delim;
	using sep = boost::char_separator<char>;
	boost::tokenizer<sep, const char *, std::string> toks(buf, buf + len, sep(delim));
	std::size_t n = 0;
	for (const std::string &tok : toks) {
		benchmark::DoNotOptimize(tok.data());
		++n;
	}
	return n;
}

struct Named {
	const char *name;
	Way way;
};
const Named ways[] = {
	{"retok_strtok_r", with_library},
	{"ceiling", with_ceiling},
	{"limit", with_limit},
	{"plain_walk", with_plain_walk},
	{"strspn_strcspn", with_strspn},
	{"strsep", with_strsep},
	{"string_view", with_string_view},
	{"absl_StrSplit", with_absl},
	{"boost_tokenizer", with_boost},
};

void run(benchmark::State &state, const Workload &w, Way way, std::size_t want)
{
	std::string work = w.text;
	std::size_t len = w.text.size() - 1;
	for (auto _ : state) {
		state.PauseTiming();
		std::memcpy(&work[0], w.text.data(), w.text.size());
		state.ResumeTiming();
		std::size_t n = way(w, &work[0], len);
		if (n != want) {
			state.SkipWithError("token count differs from strtok_r's");
			break;
		}
	}
	state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(len));
	state.counters["tokens"] = double(want);
}

} // namespace

int main(int argc, char **argv)
{
	static std::vector<Workload> all;
	for (Workload &w : retok_bench::workloads()) {
		w.text = retok_bench::text_of(w, buffer_size);
		all.push_back(std::move(w));
	}
	for (const Workload &w : all) {
		std::string copy = w.text;
		std::size_t want = loop_library(&copy[0], w.delim);
		for (const Named &n : ways)
			benchmark::RegisterBenchmark(
			    (std::string(w.name) + "/" + n.name).c_str(),
			    [&w, n, want](benchmark::State &s) { run(s, w, n.way, want); })
			    ->Unit(benchmark::kMicrosecond);
	}
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}

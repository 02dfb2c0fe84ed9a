// SPDX-License-Identifier: BSD-3-Clause
// Threads tokenizing their own strings at once, with one shared set: each
// thread's results checked against the model.
#include "model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using retok_test::Checker;
using retok_test::Expect;
using retok_test::none;

namespace {

const char set[] = " ,\xff";

// A string of up to 63 bytes, its NUL included, over delimiters and not.
std::string random_image(std::mt19937 &rng)
{
	static const char bytes[] = "ab ,\xff\x80";
	std::string image(rng() % 64, 'x');
	for (char &ch : image)
		ch = bytes[rng() % (sizeof bytes - 1)];
	return image + '\0';
}

// Runs body(thread index, rng) on n threads at once; each returns its first
// disagreement with the model, or an empty string.
template <class Body>
void on_threads(int n, Body body)
{
	std::atomic<int> failures{0};
	std::string first;
	std::mutex m;
	std::vector<std::thread> threads;
	for (int t = 0; t < n; ++t)
		threads.emplace_back([&, t] {
			std::mt19937 rng(static_cast<unsigned>(t));
			std::string why = body(rng);
			if (!why.empty() && failures++ == 0) {
				std::lock_guard<std::mutex> lock(m);
				first = why;
			}
		});
	for (auto &th : threads)
		th.join();
	EXPECT_EQ(failures.load(), 0) << first;
}

TEST(Threads, OwnStringsSharedSet)
{
	on_threads(8, [](std::mt19937 &rng) {
		for (int r = 0; r < 2000; ++r) {
			std::string image = random_image(rng), buf = image;
			Checker k(&buf[0], image, nullptr);
			std::string why = k.run_to_end(0, [](std::size_t) { return set; });
			if (!why.empty())
				return why;
		}
		return std::string();
	});
}

TEST(Threads, ManyInterleavedTokenizationsEach)
{
	// Every thread keeps several tokenizations going at once, taking one
	// call from each in turn, and starts a new one whenever one ends.
	constexpr int nthreads = 16, inflight = 6, per_thread = 4000;
	std::atomic<long> sequences{0};
	on_threads(nthreads, [&](std::mt19937 &rng) {
		struct Slot {
			std::string buf;
			std::unique_ptr<Checker> k;
			bool started;
		} slots[inflight];
		int begun = 0, done = 0;
		auto begin = [&](Slot &sl) {
			std::string image = random_image(rng);
			sl.buf = image;
			sl.k = std::make_unique<Checker>(&sl.buf[0], image, nullptr);
			sl.started = false;
			++begun;
		};
		for (Slot &sl : slots)
			begin(sl);
		while (done < per_thread) {
			for (Slot &sl : slots) {
				if (!sl.k)
					continue;
				Expect e;
				std::string why = sl.k->call(sl.started ? none : 0, set, &e);
				if (!why.empty())
					return why;
				sl.started = true;
				if (e.result != none)
					continue;
				++done;
				if (begun < per_thread)
					begin(sl);
				else
					sl.k.reset();
			}
		}
		sequences += done;
		return std::string();
	});
	EXPECT_EQ(sequences.load(), long(nthreads) * per_thread);
	RecordProperty("sequences", std::to_string(sequences.load()));
}

} // namespace

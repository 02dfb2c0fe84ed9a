// Several threads tokenizing their own strings at once with one shared set.
#include "model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

using retok_test::Checker;

namespace {

TEST(Threads, OwnStringsSharedSet)
{
	static const char set[] = " ,\xff";
	constexpr int nthreads = 8;
	constexpr int rounds = 2000;
	std::atomic<int> failures{0};
	std::string first_failure;
	std::atomic_flag reported = ATOMIC_FLAG_INIT;

	std::vector<std::thread> threads;
	for (int t = 0; t < nthreads; ++t)
		threads.emplace_back([&, t] {
			std::mt19937 rng(static_cast<unsigned>(t));
			const char bytes[] = "ab ,\xff\x80";
			for (int r = 0; r < rounds; ++r) {
				std::string image(rng() % 64, 'x');
				for (char &ch : image)
					ch = bytes[rng() % (sizeof bytes - 1)];
				image += '\0';
				std::string buf = image;
				Checker k(&buf[0], image, nullptr);
				std::string why = k.run_to_end(0, [](std::size_t) { return set; });
				if (!why.empty()) {
					++failures;
					if (!reported.test_and_set())
						first_failure = why;
				}
			}
		});
	for (auto &th : threads)
		th.join();
	EXPECT_EQ(failures.load(), 0) << first_failure;
}

} // namespace

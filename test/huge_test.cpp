// SPDX-License-Identifier: BSD-3-Clause
// A string of more than 4 GiB: a first token longer than 4 GiB, then a
// short one.  Positions past 4 GiB must come out exact.
//
// The first 4 GiB are the same few pages of 'x' mapped again and again, so
// that the test needs little memory; the last part, where the routine
// writes, and the 4 GiB boundary with it, is private.
#include "retok.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

TEST(Huge, TokenLongerThan4GiB)
{
	constexpr std::size_t first = (std::size_t(1) << 32) + 4099; // bytes of the first token
	constexpr char tail[] = ",yz";                                  // then its NUL
	constexpr std::size_t size = first + sizeof tail;
	constexpr std::size_t chunk = std::size_t(2) << 20; // a multiple of any page size
	// Shared chunks up to one chunk before 4 GiB; private from there on.
	constexpr std::size_t shared = (std::size_t(1) << 32) - chunk;

	int fd = memfd_create("retok-huge", 0);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(ftruncate(fd, chunk), 0);
	void *map = mmap(nullptr, size, PROT_READ | PROT_WRITE,
	    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
	ASSERT_NE(map, MAP_FAILED) << "cannot map " << size << " bytes";
	char *s = static_cast<char *>(map);
	for (std::size_t at = 0; at < shared; at += chunk)
		ASSERT_NE(mmap(s + at, chunk, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0),
		    MAP_FAILED) << "cannot map the chunk at " << at;
	std::memset(s, 'x', chunk); // every shared chunk at once
	std::memset(s + shared, 'x', first - shared);
	std::memcpy(s + first, tail, sizeof tail);

	char *lasts;
	EXPECT_EQ(strtok_r(s, ",", &lasts), s);
	EXPECT_EQ(lasts, s + first + 1);
	EXPECT_EQ(s[first], '\0');
	EXPECT_EQ(s[first - 1], 'x');
	EXPECT_EQ(s[std::size_t(1) << 32], 'x');
	// Every other byte as it was; a byte written to any shared chunk shows
	// in the first.
	auto not_x = [](const char *p, std::size_t n) {
		return std::size_t(std::find_if(p, p + n, [](char ch) { return ch != 'x'; }) - p);
	};
	EXPECT_EQ(not_x(s, chunk), chunk) << "a byte changed at that offset of every chunk";
	EXPECT_EQ(not_x(s + shared, first - shared), first - shared)
	    << "a byte changed at that offset past " << shared;
	EXPECT_EQ(strtok_r(nullptr, ",", &lasts), s + first + 1);
	EXPECT_EQ(lasts, nullptr);
	EXPECT_STREQ(s + first + 1, "yz");
	EXPECT_EQ(strtok_r(nullptr, ",", &lasts), nullptr);
	munmap(map, size);
	close(fd);
}

} // namespace

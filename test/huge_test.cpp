// A string of more than 4 GiB: a first token longer than 4 GiB, then a
// short one.  Positions past 4 GiB must come out exact.
#include "retok.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(Huge, TokenLongerThan4GiB)
{
	constexpr std::size_t first = (std::size_t(1) << 32) + 4099; // bytes of the first token
	constexpr char tail[] = ",yz";                                  // then its NUL
	constexpr std::size_t size = first + sizeof tail;
	void *map = mmap(nullptr, size, PROT_READ | PROT_WRITE,
	    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
	ASSERT_NE(map, MAP_FAILED) << "cannot map " << size << " bytes";
	madvise(map, size, MADV_HUGEPAGE); // fewer faults, where the kernel can
	char *s = static_cast<char *>(map);
	std::memset(s, 'x', first);
	std::memcpy(s + first, tail, sizeof tail);

	char *lasts;
	EXPECT_EQ(strtok_r(s, ",", &lasts), s);
	EXPECT_EQ(lasts, s + first + 1);
	EXPECT_EQ(s[first], '\0');
	EXPECT_EQ(s[first - 1], 'x');
	EXPECT_EQ(s[std::size_t(1) << 32], 'x');
	EXPECT_EQ(strtok_r(nullptr, ",", &lasts), s + first + 1);
	EXPECT_EQ(lasts, nullptr);
	EXPECT_STREQ(s + first + 1, "yz");
	EXPECT_EQ(strtok_r(nullptr, ",", &lasts), nullptr);
	munmap(map, size);
}

} // namespace

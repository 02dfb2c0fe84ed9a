// SPDX-License-Identifier: BSD-3-Clause
// strtok_r is the library's code, reached under both names, wherever the
// host C library also offers a strtok_r.
#include "retok.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

using fn = char *(*)(char *, const char *, char **);

// Through volatile pointers, so that the compiler cannot fold the comparison.
fn volatile plain = strtok_r;
fn volatile reserved = _strtok_r;

void *address(fn f)
{
	return reinterpret_cast<void *>(f);
}

void *module_base(void *p)
{
	Dl_info info{};
	return dladdr(p, &info) != 0 ? info.dli_fbase : nullptr;
}

TEST(Symbols, OneFunctionUnderBothNames)
{
	EXPECT_EQ(address(plain), address(reserved));
}

TEST(Symbols, NotTheHostCLibrary)
{
	void *libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
	ASSERT_NE(libc, nullptr) << dlerror();
	void *host = dlsym(libc, "strtok_r");
	ASSERT_NE(host, nullptr);
	EXPECT_NE(address(plain), host);
	dlclose(libc);
}

TEST(Symbols, ResolvesToThisLibrary)
{
#if RETOK_TEST_LINKED_SHARED
	void *lib = dlopen("libretok.so.1", RTLD_NOW | RTLD_NOLOAD);
	ASSERT_NE(lib, nullptr) << dlerror();
	EXPECT_EQ(dlsym(lib, "strtok_r"), address(plain));
	EXPECT_EQ(dlsym(lib, "_strtok_r"), address(plain));
	dlclose(lib);
#else
	// Linked from the archive into this very program.
	EXPECT_EQ(module_base(address(plain)),
	    module_base(reinterpret_cast<void *>(&module_base)));
#endif
}

TEST(Symbols, CallsThroughEitherNameTokenize)
{
	char str[] = "ab,c";
	char *lasts;
	EXPECT_EQ(plain(str, ",", &lasts), str);
	EXPECT_EQ(reserved(nullptr, ",", &lasts), str + 3);
	EXPECT_EQ(lasts, nullptr);
}

} // namespace

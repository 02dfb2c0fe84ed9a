// SPDX-License-Identifier: BSD-3-Clause
// The checking build: a NULL set or saved-position pointer stops the
// program at the routine's entry with a trap, silently.  The death tests
// fork without re-executing, so that they run under an emulator too.
#include "retok.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace {

// Killed by the trap instruction's signal, having written nothing.
bool trapped(int status)
{
	return WIFSIGNALED(status) &&
	    (WTERMSIG(status) == SIGILL || WTERMSIG(status) == SIGTRAP);
}

// Nothing on stderr, but for the line an emulator such as qemu-user adds
// when its program dies by a signal.
const char silent[] = "^(qemu: uncaught target signal [0-9]+ [^\n]*\n)?$";

// Through volatile pointers: the header tells the compiler these are never
// NULL, and it would say so.
const char *volatile no_set = nullptr;
char **volatile no_lasts = nullptr;

TEST(CheckingDeathTest, NullSetTraps)
{
	char str[] = "a,b";
	char *lasts;
	EXPECT_EXIT(strtok_r(str, no_set, &lasts), trapped, silent);
	EXPECT_EXIT(strtok_r(nullptr, no_set, &lasts), trapped, silent);
}

TEST(CheckingDeathTest, NullSavedPositionTraps)
{
	char str[] = "a,b";
	EXPECT_EXIT(strtok_r(str, ",", no_lasts), trapped, silent);
	EXPECT_EXIT(strtok_r(nullptr, ",", no_lasts), trapped, silent);
}

TEST(Checking, ValidCallsTokenizeAsUsual)
{
	char str[] = ",a,,b";
	char *lasts;
	EXPECT_EQ(strtok_r(str, ",", &lasts), str + 1);
	EXPECT_EQ(strtok_r(nullptr, ",", &lasts), str + 4);
	EXPECT_EQ(lasts, nullptr);
	EXPECT_EQ(strtok_r(nullptr, ",", &lasts), nullptr);
}

} // namespace

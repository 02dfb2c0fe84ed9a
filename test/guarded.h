// SPDX-License-Identifier: BSD-3-Clause
// Memory with inaccessible neighbours: a read or write past either edge of
// the usable page faults at once.
#ifndef RETOK_TEST_GUARDED_H
#define RETOK_TEST_GUARDED_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace retok_test {

// Three pages, inaccessible, usable, inaccessible; and the same usable
// page again, read-only, between inaccessible pages of its own.
class GuardedPage {
public:
	GuardedPage()
	    : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
	      fd_(memfd_create("retok-guarded", 0))
	{
		if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(size_)) != 0)
			std::abort();
		map_ = guarded(PROT_READ | PROT_WRITE);
		view_ = guarded(PROT_READ);
	}
	~GuardedPage()
	{
		munmap(map_, 3 * size_);
		munmap(view_, 3 * size_);
		close(fd_);
	}
	GuardedPage(const GuardedPage &) = delete;
	GuardedPage &operator=(const GuardedPage &) = delete;

	std::size_t size() const { return size_; }
	char *begin() const { return map_ + size_; }
	char *end() const { return map_ + 2 * size_; }
	// An address in the inaccessible page before the usable one.
	char *inaccessible() const { return map_ + size_ / 2; }
	// Where p of the usable page is seen through the read-only view.
	char *read_only_view(char *p) const { return view_ + size_ + (p - begin()); }

	// Copies n bytes so that they end at the page's last byte.
	char *place_at_end(const void *bytes, std::size_t n) const
	{
		char *p = end() - n;
		std::memcpy(p, bytes, n);
		return p;
	}
	// Copies n bytes to the page's first byte.
	char *place_at_start(const void *bytes, std::size_t n) const
	{
		std::memcpy(begin(), bytes, n);
		return begin();
	}

	void read_only() const { protect(PROT_READ); }
	void writable() const { protect(PROT_READ | PROT_WRITE); }

private:
	char *guarded(int prot) const
	{
		void *p = mmap(nullptr, 3 * size_, PROT_NONE,
		    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (p == MAP_FAILED)
			std::abort();
		char *m = static_cast<char *>(p);
		if (mmap(m + size_, size_, prot, MAP_SHARED | MAP_FIXED, fd_, 0) == MAP_FAILED)
			std::abort();
		return m;
	}
	void protect(int prot) const
	{
		if (mprotect(begin(), size_, prot) != 0)
			std::abort();
	}

	std::size_t size_;
	int fd_;
	char *map_;
	char *view_;
};

} // namespace retok_test

#endif

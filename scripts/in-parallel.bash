# SPDX-License-Identifier: BSD-3-Clause
# Sourced by scripts/build and scripts/test.

# Every preset that the test command builds and runs, those whose suites
# take longest first (docs/testing.md names the longest tests): fuzz (it
# fuzzes for 45 s), host (the Debian packages, the proof), ppc32-clang and
# ppc32 (the gate of their figures), tsan, then the ports and the rest.
all_presets=(fuzz host ppc32-clang ppc32 tsan armhf s390x i686 aarch64 ppc32-size mips64 asan mips host-clang)

#
# in_parallel JOBS LOG-PREFIX FUNCTION NAME...
# Runs "FUNCTION NAME" for every NAME, at most JOBS at once, each with its
# output in LOG-PREFIXNAME.log.  Prints each log under "== NAME" in the order
# the names are given, as soon as it and those before it are done, so that
# the output reads as if they had run one after another.  Leaves the names
# whose run failed in the array parallel_failed; fails if there are any.
in_parallel() {
	local jobs=$1 prefix=$2 fn=$3
	shift 3
	local names=("$@") started=0 shown=0 running=0 name rc
	parallel_failed=()
	mkdir -p "$(dirname "$prefix")"
	for name in "${names[@]}"; do rm -f "$prefix$name.rc"; done
	while [ $shown -lt ${#names[@]} ]; do
		while [ $started -lt ${#names[@]} ] && [ $running -lt "$jobs" ]; do
			name=${names[started]}
			{ "$fn" "$name" >"$prefix$name.log" 2>&1; echo $? >"$prefix$name.rc"; } </dev/null &
			started=$((started + 1)) running=$((running + 1))
		done
		wait -n
		running=$((running - 1))
		while [ $shown -lt $started ] && [ -f "$prefix${names[shown]}.rc" ]; do
			name=${names[shown]}
			echo "== $name"
			cat "$prefix$name.log"
			read -r rc <"$prefix$name.rc"
			[ "$rc" -eq 0 ] || parallel_failed+=("$name")
			shown=$((shown + 1))
		done
	done
	[ ${#parallel_failed[@]} -eq 0 ]
}

# How many to run at once: every core, and at least two.
parallel_jobs() {
	local n
	n=$(nproc 2>/dev/null || echo 2)
	[ "$n" -ge 2 ] || n=2
	echo "$n"
}

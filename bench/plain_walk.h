#ifndef RETOK_BENCH_PLAIN_WALK_H
#define RETOK_BENCH_PLAIN_WALK_H

extern "C" char *plain_strtok_r(char *s, const char *delim, char **lasts) noexcept;

#endif

/* SPDX-License-Identifier: BSD-3-Clause */
/*
 * retok: the re-entrant string tokenizer.
 *
 * strtok_r() splits a writable NUL-terminated string into tokens in place,
 * one token per call, keeping the place to continue from in *lasts, which
 * the caller owns.  _strtok_r() is the same function under its reserved name.
 */
#ifndef RETOK_H
#define RETOK_H

#if defined(__cplusplus)
#define RETOK_RESTRICT_ __restrict
/* The C library declares strtok_r noexcept in C++; the declarations must agree. */
#define RETOK_NOTHROW_ noexcept
#else
#define RETOK_RESTRICT_ restrict
#define RETOK_NOTHROW_
#endif

/* Lets the compiler diagnose a literal NULL set or saved-position pointer.
 * The definition is compiled without it, so that it never assumes either. */
#if defined(__GNUC__) && !defined(RETOK_DEFINITION_)
#define RETOK_NONNULL_ __attribute__((__nonnull__(2, 3)))
#else
#define RETOK_NONNULL_
#endif

#if defined(__cplusplus)
extern "C" {
#endif

char *_strtok_r(char *RETOK_RESTRICT_ s, const char *RETOK_RESTRICT_ delim,
    char **RETOK_RESTRICT_ lasts) RETOK_NOTHROW_ RETOK_NONNULL_;
char *strtok_r(char *RETOK_RESTRICT_ s, const char *RETOK_RESTRICT_ delim,
    char **RETOK_RESTRICT_ lasts) RETOK_NOTHROW_ RETOK_NONNULL_;

#if defined(__cplusplus)
}
#endif

#undef RETOK_RESTRICT_
#undef RETOK_NOTHROW_
#undef RETOK_NONNULL_

#endif /* RETOK_H */

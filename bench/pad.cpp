// SPDX-License-Identifier: BSD-3-Clause
// Code padding for the placement builds: an object of RETOK_PAD_BYTES of
// int3 starting on a RETOK_PAD_ALIGN boundary, so that the object linked
// next starts RETOK_PAD_BYTES past it.
#define RETOK_STR_(x) #x
#define RETOK_STR(x) RETOK_STR_(x)
__asm__(".balign " RETOK_STR(RETOK_PAD_ALIGN) "\n\t.fill " RETOK_STR(RETOK_PAD_BYTES) ",1,0xcc");

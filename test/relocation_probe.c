/* SPDX-License-Identifier: BSD-3-Clause */
/*
 * An object for testing the object check itself.  Built plain, its code
 * reaches a constant in a read-only pool, which the check accepts; built
 * with WRITABLE, it reaches writable data, which the check must reject.
 */
#ifdef WRITABLE
static int counter;

int probe(void);
int
probe(void)
{
	return counter++;
}
#else
double probe(double x);
double
probe(double x)
{
	return x * 1.2345;
}
#endif

/*
 * strlib.h: small string helpers of the data library.
 */
#ifndef OXAPACK_STRLIB_H
#define OXAPACK_STRLIB_H

/* Returns the fixed version line of this module. */
const char *strlib_version(void);

#endif /* OXAPACK_STRLIB_H */

/*
 * VornError.h: status codes and the process-wide error report of the framework.
 */
#ifndef VORNPACK_VORNERROR_H
#define VORNPACK_VORNERROR_H

/* Returns the fixed version line of this module. */
const char *VornErrorVersion(void);

#endif /* VORNPACK_VORNERROR_H */

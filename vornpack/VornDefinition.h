/*
 * VornDefinition.h: definitions shared by the framework's modules and the
 * programs built on it.
 */
#ifndef VORNPACK_VORNDEFINITION_H
#define VORNPACK_VORNDEFINITION_H

/* A block given this file name opens as a dummy stream: no file, nothing
 * read or written, its images filled with the dummy value. */
#define DUMMYFILENAME "/dev/null"

/* Version of the framework's header conventions, written into every output
 * header under the key "VornDataVersion". */
#define VORNDATAVERSION "2.40"

#endif /* VORNPACK_VORNDEFINITION_H */

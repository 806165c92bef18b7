// The command front end of the Morvel_write_handler module: the registry of
// open files, the conversion of MATLAB frame structures into frames and of
// header structures into name-value tables and types.
#ifndef MORVEL_FRONTEND_H
#define MORVEL_FRONTEND_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mex.h"
#include "kestrin.h"
#include "mexcommon.h"

// "MATLAB R14 native": the interface version the module is built for.
extern "C" char const* mexVersion(void);

// The field names and version texts are declared in mexcommon.h.

// Module-wide message buffer for formatted conversion messages; formatting
// is always cut at its size.
enum { errMessSize = 512 };
extern char errMess[errMessSize];

// The module's name, the start of its messages and error identifiers.
extern char const* const programName;  // "Morvel_write_handler"

// Throws a CommandError with the identifier "Morvel_write_handler:<what>".
[[noreturn]] void fail(char const* what, std::string text);

// Formats into errMess (cut at its size) and throws it as a CommandError
// with the identifier "Morvel_write_handler:<what>".
[[noreturn]] void raiseFormatted(char const* what, char const* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The registry: every entity created by "open", in creation order.
extern std::vector<Kestrin::SDIFEntity*> pList;

// True when the address is that of a registered entity; compares addresses
// only and never touches the entity.
bool CheckList(Kestrin::SDIFEntity const* entity);
// Destroys every registered entity (closing open files) and empties the
// registry.
void cleanup();
// cleanup(), then shuts the object layer down; registered to run when the
// host unloads the module.
void cleanupAndKEnd();

// Converts every element of the array into consecutive values at dest
// (which holds the array's element count) and returns dest.  Defined for
// T = char, int and double; classes other than the eight numeric ones
// below 64 bits raise "cannot write frame, unsupported data type".
template <class T>
T* readData(mxArray const* array, T* dest);

// Writes every element of the frame structure array as one frame through
// the open entity; returns the number of elements.
int writeData(Kestrin::SDIFEntity* entity, mxArray const* frames);
// Forgets what writeData remembers of the entity's file (the time of its
// last frame); called whenever the entity opens or closes a file.
void resetWriteOrder(Kestrin::SDIFEntity const* entity);

// Appends the name-value tables of an N-by-2 cell array to the entity.
void addNVTs(Kestrin::SDIFEntity* entity, mxArray const* nvt);
// Appends the matrix types ("MTD") and frame types ("FTD") of a type
// structure to the entity.
void addTYPs(Kestrin::SDIFEntity* entity, mxArray const* typ);

// Helpers shared by the conversions.

// The 4 character codes of a 4-element numeric array as a signature.
SdifSignature signatureFromCodes(mxArray const* codes);
// The signature of a 1-by-4 text or of 4 codes of printable characters;
// anything else raises "<prefix> <reason>" with identifier what.
SdifSignature requireSignature(mxArray const* array, char const* what, std::string const& prefix);

#endif

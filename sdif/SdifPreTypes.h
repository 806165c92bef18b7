/* The predefined types: the built-in definition text that start-up loads
 * when no types file is found, and the older, smaller coded set.
 */
#ifndef SDIF_PRETYPES_H
#define SDIF_PRETYPES_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

/* Built-in definition text: 43 matrix types and 27 frame types. */
extern const char *const gSdifPredefinedTypesText;

/* Parses the built-in text into the file's type tables; returns the file. */
SdifFileT *SdifTakeCodedPredefinedTypesfromString(SdifFileT *SdifF);
/* Puts the coded set into the file's tables (a signature already present
 * keeps its type); returns the file. */
SdifFileT *SdifTakeCodedPredefinedTypes(SdifFileT *SdifF);
/* Builds the coded set, closed, into the given tables. */
void SdifCreatePredefinedTypes(SdifHashTableT *MatrixTypesTable,
                               SdifHashTableT *FrameTypesTable);

SDIF_END_DECLS

#endif

/* Writers of type-definition text: into a growable string (the "1TYP"
 * chunk text) and onto the file's text stream (text form of a file).
 * Only a type's own columns and own components are written; types with
 * none produce nothing.
 */
#ifndef SDIF_FPUT_H
#define SDIF_FPUT_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

/* Into a growable string; 1 when every append succeeded, else 0. */
int SdifFAllMatrixTypeToSdifString(SdifFileT *SdifF, SdifStringT *SdifString);
int SdifFAllFrameTypeToSdifString(SdifFileT *SdifF, SdifStringT *SdifString);
int SdifFOneMatrixTypeToSdifString(SdifMatrixTypeT *MatrixType, SdifStringT *SdifString);
int SdifFOneFrameTypeToSdifString(SdifFrameTypeT *FrameType, SdifStringT *SdifString);
int SdifFOneComponentToSdifString(SdifComponentT *Component, SdifStringT *SdifString);

/* Onto the file's TextStream; numbers of characters written. */
size_t SdifFPutAllType(SdifFileT *SdifF);
size_t SdifFPutAllMatrixType(SdifFileT *SdifF);
size_t SdifFPutAllFrameType(SdifFileT *SdifF);
size_t SdifFPutOneMatrixType(SdifFileT *SdifF, SdifMatrixTypeT *MatrixType);
size_t SdifFPutOneFrameType(SdifFileT *SdifF, SdifFrameTypeT *FrameType);
size_t SdifFPutOneComponent(SdifFileT *SdifF, SdifComponentT *Component);
/* The four characters of a signature in reading order. */
size_t SdifFPutSignature(SdifFileT *SdifF, SdifSignature Signature);

SDIF_END_DECLS

#endif

/* Frame records: frame headers and frame data records. */
#include "SdifFrame.h"

#include "SdifErrMess.h"
#include "SdifFrameType.h"
#include "SdifHard_OS.h"
#include "SdifMatrix.h"

#include <stdlib.h>

size_t SdifSizeOfFrameHeader(void) { return SDIF_FRAME_HEADER_SIZE - SDIF_CHUNK_HEAD_SIZE; }

// The caller owns the result and releases it with SdifKillFrameHeader, unless it belongs to a
// frame data record, which releases its own header. The values are stored as given: nothing here
// checks that Size agrees with NbMatrix.
SdifFrameHeaderT *SdifCreateFrameHeader(SdifSignature Signature, uint32_t Size,
                                        uint32_t NbMatrix, uint32_t NumID, double Time)
{
  SdifFrameHeaderT *h = (SdifFrameHeaderT *)malloc(sizeof(SdifFrameHeaderT));
  if (!h) {
    _SdifFError(NULL, eErrAllocFail, "FrameHeader allocation");
    return NULL;
  }
  h->Signature = Signature;
  h->Size = Size;
  h->NbMatrix = NbMatrix;
  h->NumID = NumID;
  h->Time = Time;
  return h;
}

SdifFrameHeaderT *SdifCreateFrameHeaderEmpty(SdifSignature Signature)
{
  // 16 is what a frame without matrices counts in its size field: 8 bytes of time, 4 of stream ID
  // and 4 of matrix count.
  return SdifCreateFrameHeader(Signature, 16, 0, 0, 0.0);
}

void SdifKillFrameHeader(SdifFrameHeaderT *FrameHeader)
{
  if (!FrameHeader) {
    _SdifFError(NULL, eErrFreeNull, "FrameHeader free");
    return;
  }
  free(FrameHeader);
}

// Makes a record with no matrices yet, with one place for each component its frame type has now.
// The type must already be in the table, otherwise the failure is reported and NULL returned. The
// record is released with SdifKillFrameData.
SdifFrameDataT *SdifCreateFrameData(SdifHashTableT *FrameTypesTable, SdifSignature FrameSignature,
                                    uint32_t NumID, double Time)
{
  SdifFrameTypeT *type = FrameTypesTable ? SdifGetFrameType(FrameTypesTable, FrameSignature) : NULL;
  if (!type) {
    char text[64];
    snprintf(text, sizeof text, "Frame Type '%s'", SdifSignatureToString(FrameSignature));
    _SdifFError(NULL, eErrNotFound, text);
    return NULL;
  }
  SdifFrameDataT *fd = (SdifFrameDataT *)malloc(sizeof(SdifFrameDataT));
  if (!fd) {
    _SdifFError(NULL, eErrAllocFail, "FrameData allocation");
    return NULL;
  }
  // Size starts at 16 with no matrices; SdifFrameDataPutNthMatrixData raises both Size and
  // NbMatrix as matrices come in.
  fd->Header = SdifCreateFrameHeader(FrameSignature, (uint32_t)SdifSizeOfFrameHeader(), 0, NumID,
                                     Time);
  // SdifCreateFrameHeader has already reported the failure, so only the record is released here.
  if (!fd->Header) {
    free(fd);
    return NULL;
  }
  /* The number of places is kept with the record: the frame type may gain
   * components, or leave the table, while the record lives. */
  fd->NbMatrixSlots = SdifFrameTypeGetNbComponents(type);
  // The places must start out null, since SdifKillFrameData tells filled ones from empty ones by
  // that. At least one entry is asked for because calloc may return NULL for zero entries, which
  // would pass for a failed allocation when the type has no components.
  fd->Matrix_s = (SdifMatrixDataT **)calloc(fd->NbMatrixSlots ? fd->NbMatrixSlots : 1,
                                            sizeof(SdifMatrixDataT *));
  if (!fd->Matrix_s) {
    _SdifFError(NULL, eErrAllocFail, "FrameData allocation");
    free(fd->Header);
    free(fd);
    return NULL;
  }
  return fd;
}

// Releases the matrices along with the record, so a matrix that was put in successfully must not
// be killed by the caller as well. A null record is ignored without a report.
void SdifKillFrameData(SdifHashTableT *FrameTypesTable, SdifFrameDataT *FrameData)
{
  (void)FrameTypesTable; /* the record knows its own number of places */
  if (!FrameData)
    return;
  if (FrameData->Matrix_s) {
    // Goes over the places and not over NbMatrix, so that the release does not depend on a header
    // field; places never filled are skipped.
    for (uint32_t i = 0; i < FrameData->NbMatrixSlots; i++)
      if (FrameData->Matrix_s[i])
        SdifKillMatrixData(FrameData->Matrix_s[i]);
    free(FrameData->Matrix_s);
  } else {
    _SdifFError(NULL, eErrFreeNull, "FrameData->Matrix_s free");
  }
  SdifKillFrameHeader(FrameData->Header); /* reports a missing header */
  free(FrameData);
}

// Appends one matrix and takes over its ownership. When NULL is returned the record is unchanged
// and the matrix still belongs to the caller.
SdifFrameDataT *SdifFrameDataPutNthMatrixData(SdifFrameDataT *FrameData, unsigned int NthMatrix,
                                              SdifMatrixDataT *MatrixData)
{
  if (!FrameData || !FrameData->Header || !FrameData->Matrix_s)
    return NULL;
  SdifFrameHeaderT *h = FrameData->Header;
  char text[256];
  // Only the next free number is accepted: with NbMatrix at 2, NthMatrix must be 3, while 2
  // (already filled) and 4 (leaving a gap) are both refused. A missing matrix is reported with the
  // same error.
  if (NthMatrix != h->NbMatrix + 1 || !MatrixData) {
    snprintf(text, sizeof text, "in FrameData '%s' ID:%u T:%g with Last:%d YourNth:%d",
             SdifSignatureToString(h->Signature), h->NumID, h->Time, (int)h->NbMatrix,
             (int)NthMatrix);
    _SdifFError(NULL, eErrAffectationOrder, text);
    return NULL;
  }
  if (NthMatrix > FrameData->NbMatrixSlots) {
    snprintf(text, sizeof text, "FrameData '%s' holds %u matrices, YourNth:%u",
             SdifSignatureToString(h->Signature), FrameData->NbMatrixSlots, NthMatrix);
    _SdifFError(NULL, eErrArrayPosition, text);
    return NULL;
  }
  // The sum is made in 64 bits because it could wrap in 32: 16 + 4294967290 is 4294967306, which
  // would come out as 10 and slip past the test.
  if ((uint64_t)h->Size + MatrixData->Size > SdifMaxChunkSize) {
    snprintf(text, sizeof text,
             "FrameData '%s' ID:%u T:%g: %llu bytes do not fit a 32-bit frame size",
             SdifSignatureToString(h->Signature), h->NumID, h->Time,
             (unsigned long long)((uint64_t)h->Size + MatrixData->Size));
    _SdifFError(NULL, eErrBadHeader, text);
    return NULL;
  }
  // Reached only when every test has passed, so the place, the count and the size change together.
  // The matrix's size is added once, here: a matrix whose Size changes afterwards leaves the
  // header's Size out of date.
  FrameData->Matrix_s[NthMatrix - 1] = MatrixData;
  h->NbMatrix = NthMatrix;
  h->Size += (uint32_t)MatrixData->Size;
  return FrameData;
}

// Numbers start at 1, and a number not yet filled gives NULL without a report. The record keeps
// ownership of the matrix returned.
SdifMatrixDataT *SdifFrameDataGetNthMatrixData(SdifFrameDataT *FrameData, unsigned int NthMatrix)
{
  if (!FrameData || !FrameData->Header || !FrameData->Matrix_s)
    return NULL;
  // Both limits are needed: NbMatrix is a header field that other code can set, whereas
  // NbMatrixSlots is the real length of the array.
  if (NthMatrix < 1 || NthMatrix > FrameData->Header->NbMatrix ||
      NthMatrix > FrameData->NbMatrixSlots)
    return NULL;
  return FrameData->Matrix_s[NthMatrix - 1];
}

/* The component CompoName of the frame's type. A missing type is reported
 * with NoTypeFormat (filled with the frame signature), a missing component
 * with NoComponentFormat (the name, then the frame signature). */
static SdifComponentT *SdifFrameDataComponent(SdifHashTableT *FrameTypesTable,
                                              const SdifFrameHeaderT *h, const char *CompoName,
                                              const char *NoTypeFormat,
                                              const char *NoComponentFormat)
{
  char text[512];
  SdifFrameTypeT *type = FrameTypesTable ? SdifGetFrameType(FrameTypesTable, h->Signature) : NULL;
  if (!type) {
    snprintf(text, sizeof text, NoTypeFormat, SdifSignatureToString(h->Signature));
    _SdifFError(NULL, eErrNotFound, text);
    return NULL;
  }
  // A null name is handled as a component that does not exist and is reported with an empty name.
  SdifComponentT *comp = CompoName ? SdifFrameTypeGetComponent(type, CompoName) : NULL;
  if (!comp) {
    snprintf(text, sizeof text, NoComponentFormat, CompoName ? CompoName : "",
             SdifSignatureToString(h->Signature));
    _SdifFError(NULL, eErrNotFound, text);
  }
  return comp;
}

// Puts a matrix in the place given by its component's number in the frame type. As places are
// filled strictly in order, components must be put in that order too: putting component 2 into an
// empty record is refused by SdifFrameDataPutNthMatrixData.
SdifFrameDataT *SdifFrameDataPutComponentMatrixData(SdifHashTableT *FrameTypesTable,
                                                    SdifFrameDataT *FrameData,
                                                    const char *CompoName,
                                                    SdifMatrixDataT *MatrixData)
{
  if (!FrameData || !FrameData->Header)
    return NULL;
  SdifFrameHeaderT *h = FrameData->Header;
  SdifComponentT *comp = SdifFrameDataComponent(FrameTypesTable, h, CompoName, "Frame Type '%s'",
                                                "'%s' not a component of '%s' Frame Type");
  if (!comp)
    return NULL;
  char text[512];
  // A missing matrix or matrix header counts as signature 0, so that it normally fails the
  // comparison below and is reported there.
  SdifSignature msig = (MatrixData && MatrixData->Header) ? MatrixData->Header->Signature : 0;
  if (msig != comp->MtrxS) {
    snprintf(text, sizeof text, "F:%s ID:%u T:%g\n   '%s' is not matrix type of %s\n   '%s' waiting",
             SdifSignatureToString(h->Signature), h->NumID, h->Time, SdifSignatureToString(msig),
             comp->Name, SdifSignatureToString(comp->MtrxS));
    _SdifFError(NULL, eErrAffectationOrder, text);
    return NULL;
  }
  // Num is signed; zero or a negative number is passed on as 0, which is refused because places
  // start at 1, instead of turning into a huge unsigned number.
  return SdifFrameDataPutNthMatrixData(FrameData, comp->Num > 0 ? (unsigned)comp->Num : 0,
                                       MatrixData);
}

// Finds the component's number from its name and reads that place. An unknown type or component is
// reported; a component whose matrix has not been put yet gives NULL silently. The matrix's
// signature is not compared again here.
SdifMatrixDataT *SdifFrameDataGetComponentMatrixData(SdifHashTableT *FrameTypesTable,
                                                     SdifFrameDataT *FrameData,
                                                     const char *CompoName)
{
  if (!FrameData || !FrameData->Header)
    return NULL;
  SdifComponentT *comp =
      SdifFrameDataComponent(FrameTypesTable, FrameData->Header, CompoName, "'%s' Frame Type",
                             "'%s' is not a component of '%s' Frame Type");
  if (!comp || comp->Num < 1)
    return NULL;
  return SdifFrameDataGetNthMatrixData(FrameData, (unsigned)comp->Num);
}

/* Lists of (frame time, stream position) pairs. */
#ifndef SDIF_TIMEPOSITION_H
#define SDIF_TIMEPOSITION_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

struct SdifTimePositionS
{
  double Time;
  int64_t Position; /* stream position, 64-bit on every host */
};

struct SdifTimePositionLS
{
  SdifListT *TimePosList; /* of SdifTimePositionT, killer SdifKillTimePosition */
};

SdifTimePositionT *SdifCreateTimePosition(double Time, int64_t Position);
/* Frees a record (usable as a list killer). */
void SdifKillTimePosition(void *TimePosition);

SdifTimePositionLT *SdifCreateTimePositionL(void);
void SdifKillTimePositionL(SdifTimePositionLT *TimePositionL);
/* Appends a new record; NULL (nothing appended) when it cannot be made. */
SdifTimePositionLT *SdifTimePositionLPutTail(SdifTimePositionLT *TimePositionL, double Time,
                                             int64_t Position);
/* The last record, or NULL. */
SdifTimePositionT *SdifTimePositionLGetTail(SdifTimePositionLT *TimePositionL);

SDIF_END_DECLS

#endif

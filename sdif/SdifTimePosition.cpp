#include "SdifTimePosition.h"

#include <stdlib.h>

#include "SdifErrMess.h"
#include "SdifList.h"

SdifTimePositionT *SdifCreateTimePosition(double Time, int64_t Position)
{
  SdifTimePositionT *TimePosition = (SdifTimePositionT *)malloc(sizeof(SdifTimePositionT));
  if (!TimePosition)
  {
    _SdifFError(NULL, eErrAllocFail, "Create TimePosition");
    return NULL;
  }
  TimePosition->Time = Time;
  TimePosition->Position = Position;
  return TimePosition;
}

void SdifKillTimePosition(void *TimePosition)
{
  if (!TimePosition)
  {
    _SdifFError(NULL, eErrFreeNull, "Kill TimePosition");
    return;
  }
  free(TimePosition);
}

SdifTimePositionLT *SdifCreateTimePositionL(void)
{
  SdifTimePositionLT *TimePositionL = (SdifTimePositionLT *)malloc(sizeof(SdifTimePositionLT));
  if (!TimePositionL)
  {
    _SdifFError(NULL, eErrAllocFail, "TimePositionL allocation");
    return NULL;
  }
  TimePositionL->TimePosList = SdifCreateList(SdifKillTimePosition);
  if (!TimePositionL->TimePosList)
  {
    free(TimePositionL);
    return NULL;
  }
  return TimePositionL;
}

void SdifKillTimePositionL(SdifTimePositionLT *TimePositionL)
{
  if (!TimePositionL)
  {
    _SdifFError(NULL, eErrFreeNull, "TimePositionL free");
    return;
  }
  SdifKillList(TimePositionL->TimePosList);
  free(TimePositionL);
}

SdifTimePositionLT *SdifTimePositionLPutTail(SdifTimePositionLT *TimePositionL, double Time,
                                             int64_t Position)
{
  if (!TimePositionL)
    return NULL;
  SdifTimePositionT *TimePosition = SdifCreateTimePosition(Time, Position);
  if (!TimePosition)
    return NULL;
  /* Without a list node the record is not appended (the node stock has
   * reported it): free it rather than lose it. */
  SdifListT *List = TimePositionL->TimePosList;
  int Before = SdifListGetNbData(List);
  if (!SdifListPutTail(List, TimePosition) || SdifListGetNbData(List) == Before)
  {
    free(TimePosition);
    return NULL;
  }
  return TimePositionL;
}

SdifTimePositionT *SdifTimePositionLGetTail(SdifTimePositionLT *TimePositionL)
{
  if (!TimePositionL)
    return NULL;
  return (SdifTimePositionT *)SdifListGetTail(TimePositionL->TimePosList);
}

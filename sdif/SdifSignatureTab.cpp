/*
 * Keeps a growable array of signatures in insertion order, with a count of used entries and a
 * separate capacity. Additions go through one append routine that enlarges the array when count
 * reaches capacity, and lookups scan only the used part. Reinitialising empties the table but
 * keeps its memory, so one table can be refilled repeatedly. Growth may move the array, so a
 * pointer into it must not be held across an addition.
 */
#include "SdifSignatureTab.h"

#include <stdlib.h>
#include <string.h>

#include "SdifErrMess.h"

/* Resizes Tab to NewMax entries (never below 1 allocated), zero-filling the
 * new places. 0 when the allocation fails (the table is unchanged). */
static int SdifSignTabResize(SdifSignatureTabT *SignTab, uint32_t NewMax)
{
  // At least one entry is requested because realloc with size zero may free the block or return
  // null, which would look like a failure.
  size_t n = NewMax ? NewMax : 1;
  if (n > SIZE_MAX / sizeof(SdifSignature))
    return 0;
  SdifSignature *NewTab = (SdifSignature *)realloc(SignTab->Tab, n * sizeof(SdifSignature));
  if (!NewTab)
    return 0;
  // realloc leaves the added tail indeterminate, so it is cleared while NbSignMax still holds the
  // old capacity.
  if (NewMax > SignTab->NbSignMax)
    memset(NewTab + SignTab->NbSignMax, 0,
           (size_t)(NewMax - SignTab->NbSignMax) * sizeof(SdifSignature));
  SignTab->Tab = NewTab;
  SignTab->NbSignMax = NewMax;
  return 1;
}

SdifSignatureTabT *SdifCreateSignatureTab(uint32_t NbSignMax)
{
  SdifSignatureTabT *SignTab = (SdifSignatureTabT *)malloc(sizeof(SdifSignatureTabT));
  if (!SignTab)
  {
    _SdifFError(NULL, eErrAllocFail, "NewSignTab");
    return NULL;
  }
  size_t n = NbSignMax ? NbSignMax : 1;
  SignTab->Tab = (SdifSignature *)calloc(n, sizeof(SdifSignature));
  if (!SignTab->Tab)
  {
    free(SignTab);
    _SdifFError(NULL, eErrAllocFail, "NewSignTab->Tab");
    return NULL;
  }
  SignTab->NbSignMax = NbSignMax;
  SignTab->NbSign = 0;
  return SignTab;
}

void SdifKillSignatureTab(SdifSignatureTabT *SignTab)
{
  if (!SignTab)
  {
    _SdifFError(NULL, eErrAllocFail, "NewSignTab");
    return;
  }
  free(SignTab->Tab);
  free(SignTab);
}

// Only grows, keeping entries and count. After a failed allocation the null result does not mean
// the table is gone: the caller still owns the old one.
SdifSignatureTabT *SdifReAllocSignatureTab(SdifSignatureTabT *SignTab, uint32_t NewNbSignMax)
{
  if (!SignTab)
    return NULL;
  if (SignTab->NbSignMax < NewNbSignMax && !SdifSignTabResize(SignTab, NewNbSignMax))
  {
    _SdifFError(NULL, eErrAllocFail, "SignTab->Tab RE-allocation");
    return NULL;
  }
  return SignTab;
}

SdifSignatureTabT *SdifReInitSignatureTab(SdifSignatureTabT *SignTab, uint32_t NewNbSignMax)
{
  if (!SignTab)
    return NULL;
  /* The count comes from a frame header, which may be damaged: reserve at
   * most a bounded amount ahead; additions grow the table on demand. */
  uint32_t Reserve = NewNbSignMax < SDIF_SIGNTAB_RESERVE_MAX ? NewNbSignMax : SDIF_SIGNTAB_RESERVE_MAX;
  if (SignTab->NbSignMax < Reserve && !SdifSignTabResize(SignTab, Reserve))
  {
    _SdifFError(NULL, eErrAllocFail, "SignTab->Tab RE-allocation");
    return SignTab;
  }
  if (SignTab->NbSignMax)
    memset(SignTab->Tab, 0, (size_t)SignTab->NbSignMax * sizeof(SdifSignature));
  SignTab->NbSign = 0;
  return SignTab;
}

SdifSignatureTabT *SdifAddToSignatureTab(SdifSignatureTabT *SignTab, SdifSignature Sign)
{
  if (!SignTab)
    return NULL;
  // Capacity grows in steps of 16: a table created with 5 places goes to 21 on the sixth addition.
  // The UINT32_MAX test keeps the sum from wrapping to a small size.
  if (SignTab->NbSign >= SignTab->NbSignMax)
  {
    if (SignTab->NbSign > UINT32_MAX - 16 || !SdifSignTabResize(SignTab, SignTab->NbSign + 16))
    {
      _SdifFError(NULL, eErrAllocFail, "SignTab->Tab RE-allocation");
      return SignTab;
    }
  }
  SignTab->Tab[SignTab->NbSign++] = Sign;
  return SignTab;
}

SdifSignatureTabT *SdifPutInSignatureTab(SdifSignatureTabT *SignTab, SdifSignature Sign)
{
  /* A full table grows rather than being written past its end. */
  return SdifAddToSignatureTab(SignTab, Sign);
}

// Searching for signature 0 gives 0 whether or not it is stored; SdifFindInSignatureTab tells the
// two apart.
SdifSignature SdifIsInSignatureTab(SdifSignatureTabT *SignTab, SdifSignature Sign)
{
  return SdifFindInSignatureTab(SignTab, Sign) >= 0 ? Sign : 0;
}

int SdifFindInSignatureTab(SdifSignatureTabT *SignTab, SdifSignature Sign)
{
  if (!SignTab)
    return -1;
  // The INT32_MAX bound keeps the returned index representable as an int.
  for (uint32_t i = 0; i < SignTab->NbSign && i <= (uint32_t)INT32_MAX; i++)
    if (SignTab->Tab[i] == Sign)
      return (int)i;
  return -1;
}

SdifSignature SdifGetFromSignatureTab(const SdifSignatureTabT *SignTab, const int index)
{
  if (!SignTab || index < 0 || (uint32_t)index >= SignTab->NbSign)
    return 0;
  return SignTab->Tab[index];
}

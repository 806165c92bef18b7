/* The SDIF library's whole interface. */
#ifndef SDIF_H
#define SDIF_H

#include "SdifFwd.h"
#include "SdifHard_OS.h"
#include "SdifList.h"
#include "SdifErrMess.h"
#include "SdifHash.h"
#include "SdifSignatureTab.h"
#include "SdifTimePosition.h"
#include "SdifMatrixType.h"
#include "SdifFrameType.h"
#include "SdifMatrix.h"
#include "SdifFrame.h"
#include "SdifString.h"
#include "SdifNameValue.h"
#include "SdifStreamID.h"
#include "SdifSelect.h"
#include "SdifFile.h"
#include "SdifRWLowLevel.h"
#include "SdifFRead.h"
#include "SdifFWrite.h"
#include "SdifFScan.h"
#include "SdifFGet.h"
#include "SdifFPut.h"
#include "SdifPreTypes.h"

#endif

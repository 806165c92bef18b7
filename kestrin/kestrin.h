// The object layer over the SDIF library: exceptions and start-up, typed
// matrix data, matrices, frames, type descriptions and name-value tables,
// and the file entity.
#ifndef KESTRIN_H
#define KESTRIN_H

#include "sdifexception.h"
#include "sdifmatrixdata.h"
#include "sdifmatrix.h"
#include "sdif_frame.h"
#include "sdiftypes.h"
#include "sdifentity.h"

#endif

// sdif dump: the selected frames as text, written while the file is read.
#ifndef SDIF_CLI_DUMP_H
#define SDIF_CLI_DUMP_H

#include <cstdint>
#include <cstdio>

#include "common.h"

namespace sdifcli {

struct DumpOptions {
  int64_t maxRows = -1;    // rows shown per matrix; -1: all
  int64_t maxFrames = -1;  // frames shown; -1: all (reading stops after the last)
};

// Failure at the first problem of the file, after the frames before it
// have been written.
void Dump(FileArg const& arg, DumpOptions const& options, FILE* out);

}  // namespace sdifcli

#endif

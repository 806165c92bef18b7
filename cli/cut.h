// sdif cut: a new file holding the input's header and exactly the frames,
// matrices, rows and columns its selection keeps.
#ifndef SDIF_CLI_CUT_H
#define SDIF_CLI_CUT_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "common.h"

namespace sdifcli {

struct CutResult {
  uint64_t frames = 0;  // frames written
  uint64_t bytes = 0;   // size of the file written
};

// Writes into a temporary file beside output and renames it to output only
// once everything is written; on any failure output stays as it was and the
// temporary file is removed.  Refuses to write over the input.  A progress
// bar goes to progress (none when null) when that is a terminal.
CutResult Cut(FileArg const& input, std::string const& output, FILE* progress);

}  // namespace sdifcli

#endif

// sdif check: whether a file is whole, and if not, the first problem.
#ifndef SDIF_CLI_CHECK_H
#define SDIF_CLI_CHECK_H

#include <cstdint>
#include <string>

namespace sdifcli {

struct CheckResult {
  bool whole = false;
  // The first problem, "frame 3 (1TRC) at byte 120: ..."; empty when whole.
  std::string problem;
  uint64_t offset = 0;  // where the problem lies
  uint64_t frames = 0;  // data frames walked
  uint64_t bytes = 0;   // size of the file
};

// Walks the whole file; Failure only when it cannot be read at all.
CheckResult CheckFile(std::string const& path);

}  // namespace sdifcli

#endif

// A progress bar on standard error for work that takes more than a moment.
#ifndef SDIF_CLI_PROGRESS_H
#define SDIF_CLI_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace sdifcli {

// "[#########...........]  45%  1.2 of 2.6 GB", width characters of bar.
std::string ProgressLine(uint64_t done, uint64_t total, int width);

class Progress {
public:
  // Shows itself only when out is a terminal (or when forced) and the
  // work has run for longer than the delay.
  Progress(char const* label, uint64_t total, FILE* out, bool forced = false);
  ~Progress();
  Progress(Progress const&) = delete;
  Progress& operator=(Progress const&) = delete;

  void Update(uint64_t done);
  // Removes the bar.
  void Finish();

private:
  std::string mLabel;
  uint64_t mTotal;
  FILE* mOut;
  bool mEnabled;
  bool mShown;
  std::chrono::steady_clock::time_point mStart;
  std::chrono::steady_clock::time_point mLast;
};

}  // namespace sdifcli

#endif

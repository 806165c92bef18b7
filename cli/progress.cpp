/*
 * Draws a one-line progress bar over itself on a terminal and erases it when the work is done.
 * Update drops calls that come too early or too soon after the last drawing, so callers may report
 * as often as they like; what passes is laid out by ProgressLine and flushed. The destructor calls
 * Finish, so a shown bar is erased even when a caller forgets.
 */
#include "progress.h"

#include <unistd.h>

namespace sdifcli {

namespace {

using Clock = std::chrono::steady_clock;

// Work that ends within this time draws nothing.
constexpr auto kDelay = std::chrono::milliseconds(500);
constexpr auto kInterval = std::chrono::milliseconds(100);

// Bytes in the unit that suits the total.
std::string Amount(uint64_t done, uint64_t total) {
  static char const* const units[] = {"bytes", "kB", "MB", "GB", "TB"};
  double scale = 1.0;
  int unit = 0;
  // Moves up a unit only from 10 of the next one: 9999 stays in bytes, 10000 becomes 10.0 kB.
  while (unit < 4 && total >= scale * 1000.0 * 10.0) {
    scale *= 1000.0;
    ++unit;
  }
  char text[64];
  if (unit == 0)
    std::snprintf(text, sizeof text, "%llu of %llu bytes", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total));
  else
    std::snprintf(text, sizeof text, "%.1f of %.1f %s", done / scale, total / scale, units[unit]);
  return text;
}

}  // namespace

std::string ProgressLine(uint64_t done, uint64_t total, int width) {
  // Keeps part at 1.0 or below, so width - filled cannot go negative; a total of zero counts as
  // complete.
  if (done > total) done = total;
  double const part = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
  int const filled = static_cast<int>(part * width);
  std::string bar = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
  char percent[16];
  std::snprintf(percent, sizeof percent, " %3d%%  ", static_cast<int>(part * 100.0));
  return bar + percent + Amount(done, total);
}

Progress::Progress(char const* label, uint64_t total, FILE* out, bool forced)
    : mLabel(label),
      mTotal(total),
      mOut(out),
      mEnabled(forced || (out != nullptr && isatty(fileno(out)))),
      mShown(false),
      mStart(Clock::now()),
      mLast(mStart) {}

Progress::~Progress() { Finish(); }

void Progress::Update(uint64_t done) {
  if (!mEnabled) return;
  Clock::time_point const now = Clock::now();
  if (now - mStart < kDelay || (mShown && now - mLast < kInterval)) return;
  mLast = now;
  mShown = true;
  std::fprintf(mOut, "\r%s %s", mLabel.c_str(), ProgressLine(done, mTotal, 30).c_str());
  std::fflush(mOut);
}

void Progress::Finish() {
  if (!mShown) return;
  // Makes a second call, such as the destructor's, write nothing.
  mShown = false;
  std::fprintf(mOut, "\r\033[K");
  std::fflush(mOut);
}

}  // namespace sdifcli

// Speed of the sdif program on large files, each figure beside its
// baseline measured in the same run:
//   - a file of about 2 GB of frames (two interleaved streams of 512 kB
//     matrices): check and info against cat FILE > /dev/null, and a cut of
//     one stream (half of the file) against cp of the whole file;
//   - a file of 1,000,000 small frames: check in frames per second against
//     1,000,000 per second.
// The files are written into the directory given (default: the current
// one) and removed afterwards unless --keep is given.
//
//   bench_cli [--dir DIR] [--mb SIZE] [--frames N] [--keep]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kestrin.h"

using namespace Kestrin;

namespace {

std::string Quote(std::string const& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Best wall-clock time of a shell command over a few runs; before each run
// the preparation command (not timed) is run.
double Seconds(std::string const& command, int runs = 3, std::string const& prepare = "") {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    if (!prepare.empty() && std::system(prepare.c_str()) != 0) {
      std::fprintf(stderr, "bench_cli: failed: %s\n", prepare.c_str());
      std::exit(1);
    }
    auto const start = std::chrono::steady_clock::now();
    int const status = std::system(command.c_str());
    auto const end = std::chrono::steady_clock::now();
    if (status != 0) {
      std::fprintf(stderr, "bench_cli: failed (%d): %s\n", status, command.c_str());
      std::exit(1);
    }
    best = std::min(best, std::chrono::duration<double>(end - start).count());
  }
  return best;
}

uint64_t FileSize(std::string const& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Frames of streams 1 and 2 in turn, each one float32 matrix of 1024 x 128.
int WriteLargeFile(std::string const& path, uint64_t megabytes) {
  SDIFMatrix m("1TRC", 1024, 128, eDataFloat4);
  for (int r = 0; r < 1024; ++r)
    for (int c = 0; c < 128; ++c) m.Set(r, c, static_cast<float>(r * 0.5 + c));
  int const frames = static_cast<int>(std::max<uint64_t>(2, megabytes * 2));
  SDIFEntity out;
  if (!out.OpenWrite(path.c_str())) return 0;
  SDIFFrame frame;
  frame.AddMatrix(m);
  for (int i = 0; i < frames; ++i) {
    frame.SetHeader("1TRC", 1 + i % 2, i * 0.01);
    out.WriteFrame(frame);
  }
  out.Close();
  return frames;
}

// Frames of one 1 x 1 float64 matrix: 48 bytes each.
void WriteSmallFrames(std::string const& path, int frames) {
  SDIFEntity out;
  if (!out.OpenWrite(path.c_str())) return;
  SDIFFrame frame;
  frame.AddMatrix(SDIFMatrix("1FQ0", 1, 1, eDataFloat8));
  for (int i = 0; i < frames; ++i) {
    frame.SetHeader("1FQ0", 1, i * 0.001);
    frame.GetMatrix(0).Set(0, 0, 440.0 + i % 100);
    out.WriteFrame(frame);
  }
  out.Close();
}

void Line(char const* what, double seconds, std::string const& comparison) {
  std::printf("  %-34s %9.3f s   %s\n", what, seconds, comparison.c_str());
}

std::string Format(char const* format, double a, double b = 0.0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  uint64_t megabytes = 2048;
  int smallFrames = 1000000;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string const a = argv[i];
    if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--mb" && i + 1 < argc) {
      megabytes = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--frames" && i + 1 < argc) {
      smallFrames = std::atoi(argv[++i]);
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: %s [--dir DIR] [--mb SIZE] [--frames N] [--keep]\n", argv[0]);
      return 2;
    }
  }
  KestrinInit("");
  std::string const sdif = Quote(SDIF_EXE);
  std::string const big = dir + "/bench_cli_large.sdif";
  std::string const copy = dir + "/bench_cli_copy.sdif";
  std::string const half = dir + "/bench_cli_half.sdif";
  std::string const small = dir + "/bench_cli_small.sdif";

  std::printf("writing %llu MB of frames ...\n", static_cast<unsigned long long>(megabytes));
  int const frames = WriteLargeFile(big, megabytes);
  uint64_t const size = FileSize(big);
  std::printf("file of %.2f GB, %d frames of 512 kB in two streams\n", size / 1e9, frames);

  double const cat = Seconds("cat " + Quote(big) + " > /dev/null");
  Line("cat FILE > /dev/null (baseline)", cat, "");
  double const check = Seconds(sdif + " check -q " + Quote(big));
  Line("sdif check FILE", check,
       Format("%.2f%% of cat (target: a small fraction)", 100.0 * check / cat));
  double const info = Seconds(sdif + " info " + Quote(big) + " > /dev/null");
  Line("sdif info FILE", info, Format("%.2f%% of cat (target: a small fraction)", 100.0 * info / cat));

  // cp and cut take turns, each after the written data of the one before
  // has gone to disk, so that neither pays for the other's writing.
  std::string const removeCopies = "rm -f " + Quote(copy) + " " + Quote(half) + " && sync";
  double cp = 1e30;
  double cut = 1e30;
  for (int i = 0; i < 3; ++i) {
    cp = std::min(cp, Seconds("cp " + Quote(big) + " " + Quote(copy), 1, removeCopies));
    cut = std::min(cut, Seconds(sdif + " cut " + Quote(big + "::#1") + " " + Quote(half), 1,
                                removeCopies));
  }
  Line("cp FILE COPY (baseline)", cp, Format("%.2f GB/s", size / cp / 1e9));
  uint64_t const halfSize = FileSize(half);
  Line("sdif cut FILE::#1 HALF", cut,
       Format("%.2f GB/s of input, %.2fx the speed of cp (target: at least 0.5x)", size / cut / 1e9,
              cp / cut));
  std::printf("  (HALF holds %.1f%% of the file)\n", 100.0 * halfSize / size);
  if (std::system(removeCopies.c_str()) != 0) return 1;
  if (!keep) std::remove(big.c_str());

  std::printf("writing %d small frames ...\n", smallFrames);
  WriteSmallFrames(small, smallFrames);
  std::printf("file of %d frames, %.1f MB\n", smallFrames, FileSize(small) / 1e6);
  double const smallCat = Seconds("cat " + Quote(small) + " > /dev/null");
  Line("cat FILE > /dev/null", smallCat, "");
  double const smallCheck = Seconds(sdif + " check -q " + Quote(small));
  Line("sdif check FILE", smallCheck,
       Format("%.2f M frames/s (target: at least 1 M frames/s)", smallFrames / smallCheck / 1e6));
  double const smallInfo = Seconds(sdif + " info " + Quote(small) + " > /dev/null");
  Line("sdif info FILE", smallInfo, Format("%.2f M frames/s", smallFrames / smallInfo / 1e6));
  if (!keep) std::remove(small.c_str());
  KestrinEnd();
  return 0;
}

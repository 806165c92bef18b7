// Writes an SDIF file of sinusoidal-track analysis data through the file
// entity: two name-value tables, a user matrix type and a user frame type
// in the header, then a few hundred frames of partials.
//
//   example_write_frames out.sdif [frames]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kestrin.h"

using namespace Kestrin;

namespace {

double const kPi = 3.14159265358979323846;
double const kHop = 441.0 / 44100.0;  // 10 ms

// A slowly gliding harmonic tone: partial k (from 1) of frame i.
struct Partial {
  double frequency, amplitude, phase;
};

Partial partialAt(int i, int k) {
  double const t = i * kHop;
  double const f0 = 196.0 * (1.0 + 0.03 * std::sin(2.0 * kPi * 0.5 * t));
  double const f = f0 * k;
  double const a = 0.8 / k * std::exp(-0.4 * t) * (0.5 + 0.5 * std::cos(2.0 * kPi * 0.2 * t * k));
  double const phase = std::fmod(2.0 * kPi * f * t, 2.0 * kPi);
  return {f, a, phase};
}

// Partials die out from the top as the tone decays.
int partialCount(int i, int maxPartials) {
  int const n = maxPartials - i / 40;
  return n < 1 ? 1 : n;
}

SDIFFrame trackFrame(int i, int maxPartials) {
  int const n = partialCount(i, maxPartials);
  SDIFMatrix tracks("1TRC", n, 4, eDataFloat4);
  double energy = 0.0, peak = 0.0;
  for (int k = 1; k <= n; ++k) {
    Partial const p = partialAt(i, k);
    tracks.Set(k - 1, 0, static_cast<float>(k));
    tracks.Set(k - 1, 1, static_cast<float>(p.frequency));
    tracks.Set(k - 1, 2, static_cast<float>(p.amplitude));
    tracks.Set(k - 1, 3, static_cast<float>(p.phase));
    energy += p.amplitude * p.amplitude;
    if (p.amplitude > peak) peak = p.amplitude;
  }
  SDIFMatrix level("XAMP", 1, 3, eDataFloat8);
  level.Set(0, 0, std::sqrt(energy));
  level.Set(0, 1, peak);
  level.Set(0, 2, static_cast<double>(n));

  SDIFFrame frame;
  frame.SetHeader("XTRK", 1, i * kHop);
  frame.AddMatrix(tracks);
  frame.AddMatrix(level);
  return frame;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s output.sdif [frames]\n", argv[0]);
    return 2;
  }
  char const* const path = argv[1];
  int frames = 400;
  if (argc == 3) {
    char* end = nullptr;
    long const n = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || n < 0 || n > 10000000) {
      std::fprintf(stderr, "%s: frame count must be a number from 0 to 10000000\n", argv[0]);
      return 2;
    }
    frames = static_cast<int>(n);
  }
  int const maxPartials = 12;

  try {
    KestrinInit("");
    SDIFEntity entity;

    SDIFNameValueTable info;
    info.AddNameValue("Creator", "example_write_frames");
    info.AddNameValue("Title", "gliding harmonic tone");
    info.AddNameValue("SampleRate", "44100");
    entity.AddNVT(info);

    SDIFNameValueTable analysis;
    analysis.AddNameValue("Window", "blackman 2048");
    analysis.AddNameValue("HopSize", "441");
    analysis.AddNameValue("MaxPartials", std::to_string(maxPartials));
    entity.AddNVT(analysis, 1);

    // XAMP: one row of overall level per frame; XTRK: the standard partial
    // tracks together with that level row.
    MatrixType amp(SdifStringToSignature("XAMP"));
    amp.AddColumn("Energy");
    amp.AddColumn("Peak");
    amp.AddColumn("Partials");
    FrameType trk(SdifStringToSignature("XTRK"));
    trk.AddMatrixType(MatrixType(SdifStringToSignature("1TRC")), "tracks");
    trk.AddMatrixType(amp, "level");
    entity.AddMatrixType(amp);
    entity.AddFrameType(trk);

    if (!entity.OpenWrite(path)) {
      std::fprintf(stderr, "cannot open %s for writing\n", path);
      KestrinEnd();
      return 1;
    }
    long bytes = entity.GetFirstFramePos();
    for (int i = 0; i < frames; ++i) {
      SDIFFrame frame = trackFrame(i, maxPartials);
      bytes += entity.WriteFrame(frame);
    }
    entity.Close();
    std::printf("%s: %d frames, %ld bytes\n", path, frames, bytes);
  } catch (SDIFException const& e) {
    std::fprintf(stderr, "writing %s failed: %s\n", path, e.what());
    KestrinEnd();
    return 1;
  }
  KestrinEnd();
  return 0;
}

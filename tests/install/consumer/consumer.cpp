// Writes a file through the object layer, then reads it back through the
// object layer and through the C-style library.
//   consumer_cpp <file.sdif>
#include <cstdio>
#include <cstring>

#include <kestrin.h>
#include <sdif/sdif.h>
#include <sdif/SdifVersion.h>

using namespace Kestrin;

namespace {

int failures = 0;

void check(bool ok, char const* what) {
  if (!ok) {
    std::printf("failed: %s\n", what);
    ++failures;
  }
}

// Indexed from zero as [row][column]; the object layer uses the same indices, while the C-style
// column arguments further down start at 1.
double const kValues[2][4] = {{1, 440.0, 0.5, 0}, {2, 880.0, 0.25, 1.5}};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: consumer_cpp <file.sdif>\n");
    return 2;
  }
  char const* path = argv[1];
#ifdef EXPECTED_VERSION
  // Built only when the build defines EXPECTED_VERSION; compares it with the version string from
  // the included header.
  check(std::strcmp(SDIF_VERSION, EXPECTED_VERSION) == 0, "SDIF_VERSION is the package's version");
#endif
  // A library exception ends the program with status 1 at once, skipping the C-style checks and
  // KestrinEnd. A failed check only counts, and the run goes on.
  try {
    KestrinInit("");
    {
      // The writing entity lives in its own block, so it is closed and destroyed before the file
      // is opened for reading.
      SDIFEntity out;
      SDIFNameValueTable table;
      table.AddNameValue("creator", "consumer");
      out.AddNVT(table);
      check(out.OpenWrite(path), "OpenWrite");
      SDIFMatrix tracks("1TRC", 2, 4, eDataFloat8);
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) tracks.Set(r, c, kValues[r][c]);
      SDIFFrame frame;
      // Stream 7 and time 0.25 are what both readers look for; 0.25 is exact in binary, so
      // equality is enough.
      frame.SetHeader("1TRC", 7, 0.25);
      frame.AddMatrix(tracks);
      check(out.WriteFrame(frame) > 0, "WriteFrame");
      check(out.Close(), "Close");
    }
    {
      SDIFEntity in;
      check(in.OpenRead(path), "OpenRead");
      SDIFFrame frame;
      check(in.ReadNextFrame(frame) > 0, "ReadNextFrame");
      check(frame.GetStringSignature() == "1TRC" && frame.GetStreamID() == 7 &&
                frame.GetTime() == 0.25 && frame.GetNbMatrix() == 1,
            "frame header read back");
      SDIFMatrix const& m = frame.GetMatrix(0);
      check(m.GetNbRows() == 2 && m.GetNbCols() == 4, "matrix shape read back");
      check(m.GetDouble(1, 1) == 880.0 && m.GetDouble(1, 3) == 1.5, "matrix values read back");
      in.Close();
    }
  } catch (SDIFException const& e) {
    std::printf("failed: exception %s\n", e.what());
    return 1;
  }

  // The same file through the C-style library.
  check(SdifCheckFileFormat(path) == 1, "SdifCheckFileFormat");
  SdifFileT* file = SdifFOpen(path, eModeRead);
  check(file != nullptr, "SdifFOpen");
  if (file != nullptr) {
    check(SdifFReadGeneralHeader(file) == 16, "general header");
    // The name-value table written above lies ahead of the first frame, so these chunks must be
    // consumed before the frame signature can be checked.
    SdifFReadAllASCIIChunks(file);
    check(SdifFCurrSignature(file) == SdifSignatureFromChars('1', 'T', 'R', 'C'), "first frame");
    SdifFReadFrameHeader(file);
    check(SdifFCurrID(file) == 7 && SdifFCurrNbMatrix(file) == 1, "frame header");
    check(SdifFReadMatrixHeader(file) == 16 && SdifFCurrNbRow(file) == 2, "matrix header");
    SdifFReadOneRow(file);
    // Only the first row has been read, so column 2 here is kValues[0][1].
    check(SdifFCurrOneRowCol(file, 2) == 440.0, "first row");
    SdifFClose(file);
  }
  // The C-style calls above have no initialisation of their own and run under KestrinInit, so this
  // has to stay after them.
  KestrinEnd();
  if (failures == 0) std::printf("ok: sdif %s, C++ and C interfaces\n", SDIF_VERSION);
  return failures == 0 ? 0 : 1;
}

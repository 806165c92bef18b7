// Files for the reading tests: frames of known content written through the
// entity, read back and compared.
#ifndef TEST_SDIFENTITY_READ_SUPPORT_H
#define TEST_SDIFENTITY_READ_SUPPORT_H

#include <sstream>
#include <string>
#include <vector>

#include "test_kestrin_support.h"
#include "../common/matrix_support.h"

namespace rtest {

using namespace Kestrin;

// A scratch file name of the running test: tests run in parallel.
inline std::string TestPath(std::string const& name) {
  std::string const test = testfiles::RunningTestName();
  return ktest::TempPath("read_" + (test.empty() ? "" : test + "_") + name);
}

// Matrix types 1ABC ... 1MNO and two frame types; the predefined 1TRC is
// used as well.
constexpr char kTypes[] =
    "1MTD 1ABC {a, b, c}\n"
    "1MTD 1DEF {x}\n"
    "1MTD 1GHI {p, q}\n"
    "1MTD 1JKL {u, v}\n"
    "1MTD 1MNO {w}\n"
    "1FTD 1FRM {1ABC first; 1DEF second; 1GHI third; 1JKL fourth; 1MNO fifth;}\n"
    "1FTD 1OTH {1ABC a; 1DEF b;}\n";

using testmatrices::Element;
using testmatrices::kAllTypes;
using testmatrices::Matrix;

inline SDIFFrame Frame(char const* sig, unsigned int stream, double time,
                       std::vector<SDIFMatrix> const& matrices) {
  SDIFFrame f;
  f.SetHeader(sig, stream, time);
  for (SDIFMatrix const& m : matrices) f.AddMatrix(m);
  return f;
}

// A file of frames with the test types and the given name-value tables.
inline void WriteFile(std::string const& path, std::vector<SDIFFrame> frames,
                      std::vector<SDIFNameValueTable> const& tables = {}) {
  SDIFEntity out;
  out.SetTypeString(kTypes);
  for (SDIFNameValueTable const& t : tables) out.AddNVT(t);
  ASSERT_TRUE(out.OpenWrite(path.c_str()));
  for (SDIFFrame& f : frames) out.WriteFrame(f);
  ASSERT_TRUE(out.Close());
}

// Frames 1FRM of stream (i % 3) + 1 at times 0, 0.1, 0.2, ... with a 1ABC
// matrix of i + 1 rows and a 1DEF matrix.
inline std::vector<SDIFFrame> Sequence(int count) {
  std::vector<SDIFFrame> frames;
  for (int i = 0; i < count; ++i)
    frames.push_back(Frame("1FRM", i % 3 + 1, 0.1 * i,
                           {Matrix("1ABC", i % 4 + 1, 3, eDataFloat4, i),
                            Matrix("1DEF", 2, 1, eDataInt4, 10 * i)}));
  return frames;
}

inline std::string Describe(SDIFFrame const& f) {
  std::ostringstream s;
  s << f.GetStringSignature() << " #" << f.GetStreamID() << " @" << f.GetTime() << " [";
  for (unsigned int i = 0; i < f.GetNbMatrix(); ++i) {
    SDIFMatrix const& m = f.GetMatrix(i);
    s << " " << m.GetStringSignature() << " " << m.GetNbRows() << "x" << m.GetNbCols();
  }
  s << " ]";
  return s.str();
}

// Header, matrices, types, shapes and every element.
inline void ExpectSameFrame(SDIFFrame const& got, SDIFFrame const& want) {
  ASSERT_EQ(Describe(got), Describe(want));
  for (unsigned int i = 0; i < want.GetNbMatrix(); ++i) {
    SDIFMatrix const& a = got.GetMatrix(i);
    SDIFMatrix const& b = want.GetMatrix(i);
    EXPECT_EQ(a.GetType(), b.GetType()) << "matrix " << i;
    for (int r = 0; r < b.GetNbRows(); ++r)
      for (int c = 0; c < b.GetNbCols(); ++c)
        ASSERT_EQ(a.GetDouble(r, c), b.GetDouble(r, c)) << "matrix " << i << " at " << r << ","
                                                        << c;
  }
}

// Every frame the entity delivers until the end, described.
inline std::vector<std::string> ReadAllSelected(SDIFEntity& in) {
  std::vector<std::string> got;
  SDIFFrame f;
  while (!in.IsEof())
    if (in.ReadNextSelectedFrame(f) != 0) got.push_back(Describe(f));
  return got;
}

}  // namespace rtest

#endif

// Test files for the sdif program's modules: written through the library
// and the object layer (header chunks with name-value tables, types and
// stream IDs; frames with matrices of every data type and several
// streams), their bytes for damaging copies, and captured output.
#ifndef CLI_TEST_SUPPORT_H
#define CLI_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include "../common/file_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "common.h"
#include "kestrin.h"
#include "../common/matrix_support.h"

namespace clitest {

using namespace Kestrin;

class Environment : public ::testing::Environment {
public:
  void SetUp() override { sdifcli::StartLibrary(); }
};

inline ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new Environment);

// A scratch file name of the running test (tests run in parallel).
inline std::string TempPath(std::string const& name) {
  std::string const test = testfiles::RunningTestName();
  return testfiles::BinaryPath("cli_" + (test.empty() ? "" : test + "_") + name);
}

constexpr char kTypes[] =
    "1MTD 1ABC {a, b, c}\n"
    "1MTD 1DEF {x}\n"
    "1FTD 1FRM {1ABC first; 1DEF second;}\n";

struct StreamIDEntry {
  uint32_t id;
  std::string source;
  std::string treeWay;
};

struct Header {
  std::vector<SDIFNameValueTable> tables;  // with their stream IDs
  std::string types = kTypes;
  std::vector<StreamIDEntry> streamIDs;
};

inline SDIFNameValueTable Table(uint32_t stream, std::vector<std::pair<std::string, std::string>> pairs) {
  SDIFNameValueTable t;
  for (auto const& p : pairs) t.AddNameValue(p.first, p.second);
  t.SetStreamID(stream);
  return t;
}

// A header with two name-value tables, the test types and two stream IDs.
inline Header FullHeader() {
  Header h;
  h.tables.push_back(Table(0xFFFFFFFDu, {{"Creator", "cli tests"}, {"Title", "mixed"}}));
  h.tables.push_back(Table(2, {{"Window", "hann 1024"}}));
  h.streamIDs = {{1, "analysis", "left/0"}, {2, "analysis", "right/1"}};
  return h;
}

using testmatrices::Element;
using testmatrices::kAllTypes;
using testmatrices::Matrix;

inline SDIFFrame Frame(char const* sig, unsigned stream, double time,
                       std::vector<SDIFMatrix> const& matrices) {
  SDIFFrame f;
  f.SetHeader(sig, stream, time);
  for (SDIFMatrix const& m : matrices) f.AddMatrix(m);
  return f;
}

// Frames of streams 1 to 3 and two frame signatures at times 0, 0.1, ...:
// 1FRM frames hold a float32 1ABC of 1 to 4 rows and an int16 1DEF;
// every fourth frame is a 1OTH frame holding one matrix of each data type.
inline std::vector<SDIFFrame> MixedFrames(int count) {
  std::vector<SDIFFrame> frames;
  char const* const typeSigs[] = {"1F32", "1F64", "1I08", "1I16", "1I32",
                                  "1U08", "1U16", "1U32", "1TXT"};
  for (int i = 0; i < count; ++i) {
    if (i % 4 == 3) {
      std::vector<SDIFMatrix> all;
      for (int t = 0; t < 9; ++t) all.push_back(Matrix(typeSigs[t], 2, 3, kAllTypes[t], i + t));
      frames.push_back(Frame("1OTH", 3, 0.1 * i, all));
    } else {
      frames.push_back(Frame("1FRM", i % 2 + 1, 0.1 * i,
                             {Matrix("1ABC", i % 4 + 1, 3, eDataFloat4, i),
                              Matrix("1DEF", 1, 3, eDataInt2, 10 * i)}));
    }
  }
  return frames;
}

// Writes the header chunks with the library and the frames with the object
// layer's frame writer.
inline void WriteSdif(std::string const& path, Header const& header,
                      std::vector<SDIFFrame> frames) {
  SdifFileT* file = SdifFOpen(path.c_str(), eModeWrite);
  ASSERT_NE(file, nullptr) << path;
  for (SDIFNameValueTable const& t : header.tables) {
    SdifNameValuesLNewTable(file->NameValues, t.GetStreamID());
    for (auto const& p : t.GetNameValues())
      SdifNameValuesLPutCurrNVT(file->NameValues, p.first.c_str(), p.second.c_str());
  }
  if (!header.types.empty()) {
    SdifStringT* text = SdifStringNew();
    SdifStringAppend(text, header.types.c_str());
    SdifFGetAllTypefromSdifString(file, text);
    SdifStringFree(text);
  }
  for (StreamIDEntry const& id : header.streamIDs)
    SdifStreamIDTablePutSID(file->StreamIDsTable, id.id, id.source.c_str(), id.treeWay.c_str());
  SdifFWriteGeneralHeader(file);
  SdifFWriteAllASCIIChunks(file);
  for (SDIFFrame& f : frames) f.Write(file);
  SdifFClose(file);
}

inline std::vector<unsigned char> Bytes(std::string const& path) { return testfiles::ReadBytes(path); }

inline void PutBytes(std::string const& path, std::vector<unsigned char> const& bytes) {
  testfiles::WriteBytes(path, bytes);
}

inline uint32_t GetBE32(std::vector<unsigned char> const& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
         uint32_t(b[at + 3]);
}

inline void SetBE32(std::vector<unsigned char>& b, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// Offsets of the frames after the general header, header chunks included,
// found from their size fields.
inline std::vector<size_t> FrameOffsets(std::vector<unsigned char> const& b) {
  std::vector<size_t> offsets;
  size_t at = 16;
  while (at + 24 <= b.size()) {
    offsets.push_back(at);
    at += 8 + GetBE32(b, at + 4);
  }
  return offsets;
}

// Output written to a stream by body, as text.
inline std::string Capture(std::function<void(FILE*)> const& body) {
  char* data = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&data, &size);
  std::string text;
  try {
    body(out);
  } catch (...) {
    std::fclose(out);
    text.assign(data, size);
    std::free(data);
    throw;
  }
  std::fclose(out);
  text.assign(data, size);
  std::free(data);
  return text;
}

// Every frame the entity delivers, read with the given name (selection
// included), with the frames a matrix selection empties left out.
inline std::vector<SDIFFrame> ReadFrames(std::string const& name, bool matrixSelection = false) {
  std::vector<SDIFFrame> frames;
  SDIFEntity in;
  EXPECT_TRUE(in.OpenRead(name.c_str())) << name;
  SDIFFrame f;
  while (!in.IsEof()) {
    in.ReadNextFrame(f);
    if (!SdifFCurrFrameIsSelected(in.GetFile())) continue;
    if (matrixSelection && f.GetNbMatrix() == 0) continue;
    frames.push_back(f);
  }
  return frames;
}

// Header, matrices, types, shapes and every element.
inline void ExpectSameFrames(std::vector<SDIFFrame> const& got, std::vector<SDIFFrame> const& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    SDIFFrame const& a = got[k];
    SDIFFrame const& b = want[k];
    ASSERT_EQ(a.GetSignature(), b.GetSignature()) << "frame " << k;
    ASSERT_EQ(a.GetStreamID(), b.GetStreamID()) << "frame " << k;
    ASSERT_EQ(a.GetTime(), b.GetTime()) << "frame " << k;
    ASSERT_EQ(a.GetNbMatrix(), b.GetNbMatrix()) << "frame " << k;
    for (unsigned i = 0; i < b.GetNbMatrix(); ++i) {
      SDIFMatrix const& x = a.GetMatrix(i);
      SDIFMatrix const& y = b.GetMatrix(i);
      ASSERT_EQ(x.GetSignature(), y.GetSignature()) << "frame " << k << " matrix " << i;
      ASSERT_EQ(x.GetType(), y.GetType()) << "frame " << k << " matrix " << i;
      ASSERT_EQ(x.GetNbRows(), y.GetNbRows()) << "frame " << k << " matrix " << i;
      ASSERT_EQ(x.GetNbCols(), y.GetNbCols()) << "frame " << k << " matrix " << i;
      for (int r = 0; r < y.GetNbRows(); ++r)
        for (int c = 0; c < y.GetNbCols(); ++c)
          ASSERT_EQ(x.GetDouble(r, c), y.GetDouble(r, c)) << "frame " << k << " matrix " << i;
    }
  }
}

}  // namespace clitest

#endif

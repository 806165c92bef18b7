// Test support for the module: argument builders over the host stand-in,
// a call wrapper around mexFunction, and a reader for the files written.
#ifndef MEX_TEST_SUPPORT_H
#define MEX_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include "../common/file_support.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend.h"
#include "mex.h"
#include "mexstandin.h"

namespace mextest {

// A recipe for an argument: arrays are built just before a call and
// destroyed right after it.
struct V {
  // The receiver of the built array owns it. Since make builds a new array at each call, one V can
  // be used in several arguments without sharing data.
  std::function<mxArray*()> make;
};

// As a field value in st, a null still adds the field name; mxGetField then returns null, just as
// it does for a missing field.
inline V none() {
  return {[] { return static_cast<mxArray*>(nullptr); }};
}

// T must be the element type that id stores, because the values are written through a T pointer
// into storage sized by id.
template <class T>
V numeric(mxClassID id, std::vector<mwSize> dims, std::vector<T> values) {
  return {[=] {
    mxArray* a = mxCreateNumericArray(dims.size(), dims.data(), id, mxREAL);
    std::size_t const n = mxGetNumberOfElements(a);
    // The element count comes from dims, not from values: surplus values are dropped and missing
    // ones stay 0, so {1, 3} with two values ends in a 0.
    for (std::size_t i = 0; i < n && i < values.size(); ++i) static_cast<T*>(mxGetData(a))[i] = values[i];
    return a;
  }};
}

inline V num(double value) { return numeric<double>(mxDOUBLE_CLASS, {1, 1}, {value}); }
inline V row(std::vector<double> values) {
  return numeric<double>(mxDOUBLE_CLASS, {1, values.size()}, values);
}
inline V empty(mxClassID id = mxDOUBLE_CLASS) { return numeric<double>(id, {0, 0}, {}); }
// Turns four characters into a 1-by-4 double row: "1TYP" gives 49, 84, 89, 80. The text must hold
// at least four bytes. The unsigned cast keeps codes above 127 positive.
inline V codes(char const* text) {
  std::vector<double> v;
  for (std::size_t i = 0; i < 4; ++i) v.push_back(static_cast<unsigned char>(text[i]));
  return row(v);
}

// The text passes through c_str, so it ends at its first NUL; an empty text becomes a 0-by-0 char
// array.
inline V str(std::string text) {
  return {[=] { return mxCreateString(text.c_str()); }};
}

// A rows-by-cols text given row by row.
inline V chars(std::vector<std::string> rows) {
  return {[=] {
    // The first row sets the column count, so the other rows must be at least as long.
    mwSize dims[2] = {rows.size(), rows.empty() ? 0 : rows[0].size()};
    mxArray* a = mxCreateCharArray(2, dims);
    char* data = static_cast<char*>(mxGetData(a));
    // Storage runs down the columns: rows "ab" and "cd" are stored as a, c, b, d.
    for (std::size_t r = 0; r < dims[0]; ++r)
      for (std::size_t c = 0; c < dims[1]; ++c) data[r + c * dims[0]] = rows[r][c];
    return a;
  }};
}

inline V logical(bool value) {
  return {[=] {
    mxArray* a = mxCreateLogicalMatrix(1, 1);
    *static_cast<unsigned char*>(mxGetData(a)) = value ? 1 : 0;
    return a;
  }};
}

// The imaginary part stays 0, yet mxIsComplex reports true, because the flag and not the value
// decides.
inline V complexNum(double re) {
  return {[=] {
    mxArray* a = mxCreateDoubleMatrix(1, 1, mxCOMPLEX);
    *mxGetPr(a) = re;
    return a;
  }};
}

inline V sparse(V base) {
  return {[=] {
    mxArray* a = base.make();
    // This sets the flag alone; the data keeps the dense layout that base gave it.
    mexstandin::setSparse(a, true);
    return a;
  }};
}

// A cell array; elements in column order, none() leaves an element unset.
inline V cell(mwSize m, mwSize n, std::vector<V> elements) {
  return {[=] {
    mxArray* a = mxCreateCellMatrix(m, n);
    // Elements past m * n are not even built, so there is no array left without an owner.
    for (std::size_t i = 0; i < elements.size() && i < m * n; ++i) mxSetCell(a, i, elements[i].make());
    return a;
  }};
}

// A vector of pairs keeps the fields in the order given. With a repeated name, the later value
// replaces the earlier one, which mxSetField destroys.
typedef std::vector<std::pair<std::string, V>> Fields;

// A 1-by-1 structure.
inline V st(Fields fields) {
  return {[=] {
    mxArray* a = mxCreateStructMatrix(1, 1, 0, nullptr);
    for (auto const& f : fields) mxSetField(a, 0, f.first.c_str(), f.second.make());
    return a;
  }};
}

// A 1-by-n structure array with the given field names; element e takes
// values[e][f] (none() leaves it unset).
inline V structArray(std::vector<std::string> names, std::vector<std::vector<V>> values) {
  return {[=] {
    mxArray* a = mxCreateStructMatrix(1, values.size(), 0, nullptr);
    // Adding the names first makes the fields exist even when values is empty or an element lists
    // too few values.
    for (auto const& name : names) mxAddField(a, name.c_str());
    for (std::size_t e = 0; e < values.size(); ++e)
      for (std::size_t f = 0; f < names.size() && f < values[e].size(); ++f)
        mxSetField(a, e, names[f].c_str(), values[e][f].make());
    return a;
  }};
}

// A frame structure with one element.
inline V frame(V fsig, V stream, V time, V data) {
  return st({{"fsig", fsig}, {"stream", stream}, {"time", time}, {"data", data}});
}

// The outcome of one call of mexFunction.
struct Result {
  std::string error;  // empty when the call succeeded
  std::string id;     // the error's identifier
  // Owns the first output; copies of a Result share it, and the last one destroys it through
  // mxDestroyArray.
  std::shared_ptr<mxArray> out;
  bool ok() const { return error.empty(); }
  // The two negative results mark a missing output and an unexpected class, so a comparison with
  // the expected number fails instead of crashing. A uint64 above 2^53 may be rounded here;
  // handle() reads it exactly.
  double scalar() const {
    if (!out) return -12345.0;
    switch (mxGetClassID(out.get())) {
      case mxDOUBLE_CLASS: return *mxGetPr(out.get());
      case mxUINT32_CLASS: return *static_cast<uint32_t*>(mxGetData(out.get()));
      case mxUINT64_CLASS: return static_cast<double>(*static_cast<uint64_t*>(mxGetData(out.get())));
      default: return -54321.0;
    }
  }
  // Returns 0 when there is no output or its class is not uint64.
  uint64_t handle() const {
    return out && mxIsUint64(out.get()) ? *static_cast<uint64_t*>(mxGetData(out.get())) : 0;
  }
};

inline Result call(int nlhs, std::vector<V> args) {
  std::vector<mxArray*> in;
  for (auto const& v : args) in.push_back(v.make());
  // Null slots let the code after the call tell whether mexFunction set an output.
  mxArray* out[2] = {nullptr, nullptr};
  Result r;
  try {
    mexFunction(nlhs, out, static_cast<int>(in.size()), const_cast<mxArray const**>(in.data()));
  } catch (MexStandinError const& e) {
    r.error = e.what();
    r.id = mexstandin::lastErrorId();
    // ok() judges by an empty error text, so an error raised without text needs a placeholder to
    // count as a failure.
    if (r.error.empty()) r.error = "<empty error text>";
  } catch (...) {
    // Host errors arrive as MexStandinError; another exception type fails the test here, and the
    // arguments are still destroyed below.
    ADD_FAILURE() << "a C++ exception left mexFunction";
    r.error = "<escaped exception>";
  }
  for (mxArray* a : in) mxDestroyArray(a);
  if (out[0]) r.out.reset(out[0], mxDestroyArray);
  return r;
}

// Stores the handle in a chosen class. The 32-bit classes keep the low half, so 0x100000001
// becomes 1 as uint32.
inline V handleOf(uint64_t address, mxClassID id = mxUINT64_CLASS) {
  switch (id) {
    case mxINT64_CLASS: return numeric<int64_t>(id, {1, 1}, {static_cast<int64_t>(address)});
    case mxUINT32_CLASS: return numeric<uint32_t>(id, {1, 1}, {static_cast<uint32_t>(address)});
    case mxINT32_CLASS: return numeric<int32_t>(id, {1, 1}, {static_cast<int32_t>(address)});
    case mxDOUBLE_CLASS: return num(static_cast<double>(address));
    default: return numeric<uint64_t>(id, {1, 1}, {address});
  }
}

// ---- files ----

inline std::string tempPath(std::string const& name) { return testfiles::BinaryPath("mex_" + name); }

inline std::vector<uint8_t> readFile(std::string const& path) { return testfiles::ReadBytes(path); }

// Most significant byte first: 00 00 01 02 gives 258. The casts to uint32_t come before the shifts
// because a byte of 0x80 or more shifted by 24 would overflow an int.
inline uint32_t be32(std::vector<uint8_t> const& b, std::size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

inline double beDouble(std::vector<uint8_t> const& b, std::size_t at) {
  uint64_t bits = (uint64_t(be32(b, at)) << 32) | be32(b, at + 4);
  double d;
  // Copying the bits reinterprets them without breaking aliasing rules; 3F F0 followed by six zero
  // bytes gives 1.0.
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Turns a number from be32 back into its four characters: 0x53444946 gives "SDIF".
inline std::string sig(uint32_t s) {
  std::string t;
  for (int shift = 24; shift >= 0; shift -= 8) t += static_cast<char>((s >> shift) & 0xFF);
  return t;
}

struct Matrix {
  std::string sig;
  uint32_t type, rows, cols;
  std::vector<uint8_t> data;  // rows * cols elements, big-endian, row order
};

struct Frame {
  std::string sig;
  uint32_t size, stream, nbMatrix;
  double time;
  std::vector<Matrix> matrices;
  std::string text() const {  // text of the first matrix, up to its NUL
    if (matrices.empty()) return "";
    std::string t(matrices[0].data.begin(), matrices[0].data.end());
    // Without a NUL, find returns npos and substr keeps the whole text.
    return t.substr(0, t.find('\0'));
  }
};

// Every frame after the 16-byte general header (header chunks included);
// adds a failure when the layout is inconsistent.
inline std::vector<Frame> parseFrames(std::vector<uint8_t> const& b) {
  std::vector<Frame> frames;
  if (b.size() < 16 || sig(be32(b, 0)) != "SDIF") {
    ADD_FAILURE() << "no SDIF general header";
    return frames;
  }
  std::size_t at = 16;
  // A frame header takes 24 bytes: signature 4, size 4, time 8, stream 4 and matrix count 4.
  while (at + 24 <= b.size()) {
    Frame f;
    f.sig = sig(be32(b, at));
    f.size = be32(b, at + 4);
    f.time = beDouble(b, at + 8);
    f.stream = be32(b, at + 16);
    f.nbMatrix = be32(b, at + 20);
    // The size field leaves out the signature and itself, hence the 8. One matrix with a single
    // 8-byte element gives 16 + 16 + 8 = 40, so the frame ends at + 48.
    std::size_t const end = at + 8 + f.size;
    std::size_t m = at + 24;
    for (uint32_t i = 0; i < f.nbMatrix && m + 16 <= b.size(); ++i) {
      Matrix mx;
      mx.sig = sig(be32(b, m));
      mx.type = be32(b, m + 4);
      mx.rows = be32(b, m + 8);
      mx.cols = be32(b, m + 12);
      // The low byte of the type is the element size in bytes: type 0x0004 with 3 rows and 2
      // columns gives 24.
      std::size_t const bytes = std::size_t(mx.rows) * mx.cols * (mx.type & 0xFF);
      if (m + 16 + bytes > b.size()) {
        ADD_FAILURE() << "matrix data beyond the end of the file";
        return frames;
      }
      mx.data.assign(b.begin() + m + 16, b.begin() + m + 16 + bytes);
      // Matrix data is padded to a multiple of 8, so 5 data bytes advance m by 16 + 8 = 24.
      m += 16 + ((bytes + 7) & ~std::size_t(7));
      f.matrices.push_back(mx);
    }
    EXPECT_EQ(m, end) << "frame " << f.sig << " size disagrees with its matrices";
    frames.push_back(f);
    // The next frame is found from the declared size, not from m. Even a size of 0 moves on by 8
    // bytes, so the loop ends.
    at = end;
  }
  EXPECT_EQ(at, b.size()) << "trailing bytes after the last frame";
  return frames;
}

inline std::vector<Frame> dataFrames(std::string const& path) {
  std::vector<Frame> all = parseFrames(readFile(path)), data;
  for (auto const& f : all)
    if (f.sig != "1NVT" && f.sig != "1TYP" && f.sig != "1IDS") data.push_back(f);
  return data;
}

inline std::vector<Frame> chunks(std::string const& path, std::string const& signature) {
  std::vector<Frame> all = parseFrames(readFile(path)), out;
  for (auto const& f : all)
    if (f.sig == signature) out.push_back(f);
  return out;
}

// Every test starts with an empty registry and empty output capture.
class MexTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Clearing comes before resetOutput, so that whatever the clear call prints or warns does not
    // count as the test's own output.
    call(0, {str("clear")});
    mexstandin::resetOutput();
  }
  void TearDown() override { call(0, {str("clear")}); }

  // Opens a file and returns the handle (0 on failure, with a test failure).
  uint64_t open(std::string const& path, V header = none(), bool withHeader = false) {
    // The header is passed only on request, so a test can tell an omitted third argument from one
    // that is present but null.
    Result r = withHeader ? call(1, {str("open"), str(path), header}) : call(1, {str("open"), str(path)});
    EXPECT_TRUE(r.ok()) << r.error;
    return r.handle();
  }
  Result write(uint64_t h, V frames, int nlhs = 1) { return call(nlhs, {str("write"), handleOf(h), frames}); }
  // Gives -12345 when the call fails, since scalar() then finds no output.
  double close(uint64_t h) { return call(1, {str("close"), handleOf(h)}).scalar(); }
};

}  // namespace mextest

#endif

// Test support for the reader module: calls of its mexFunction body through
// the host stand-in (two outputs), files written with the writer module,
// accessors for the arrays it returns, and byte edits of written files.
#ifndef MEX_READ_SUPPORT_H
#define MEX_READ_SUPPORT_H

#include "mex_test_support.h"
#include "reader.h"

namespace mextest {

struct RResult {
  std::string error, id;
  std::shared_ptr<mxArray> out[2];
  std::vector<std::string> warnings, warningIds;
  bool ok() const { return error.empty(); }
  mxArray const* get(int i = 0) const { return out[i].get(); }
  bool warned(std::string const& id) const {
    for (auto const& w : warningIds)
      if (w == id) return true;
    return false;
  }
};

// One call of the reader; the arrays it returns are destroyed with the
// result, and the call must leave no other array alive.
inline RResult rcall(int nlhs, std::vector<V> args) {
  std::vector<mxArray*> in;
  for (auto const& v : args) in.push_back(v.make());
  mexstandin::resetOutput();
  long const before = mexstandin::liveArrays();
  mxArray* out[2] = {nullptr, nullptr};
  RResult r;
  try {
    readhandler::mexFunctionBody(nlhs, out, static_cast<int>(in.size()),
                                 const_cast<mxArray const**>(in.data()));
  } catch (MexStandinError const& e) {
    r.error = e.what();
    r.id = mexstandin::lastErrorId();
    if (r.error.empty()) r.error = "<empty error text>";
  } catch (...) {
    ADD_FAILURE() << "a C++ exception left the reader's mexFunction";
    r.error = "<escaped exception>";
  }
  r.warnings = mexstandin::warnings();
  r.warningIds = mexstandin::warningIds();
  // Alive now besides the inputs: the outputs and what they hold, nothing
  // else.
  std::function<long(mxArray const*)> count = [&](mxArray const* a) -> long {
    if (!a) return 0;
    long n = 1;
    if (mxIsCell(a))
      for (std::size_t i = 0; i < mxGetNumberOfElements(a); ++i) n += count(mxGetCell(a, i));
    if (mxIsStruct(a))
      for (std::size_t e = 0; e < mxGetNumberOfElements(a); ++e)
        for (int f = 0; f < mxGetNumberOfFields(a); ++f) n += count(mxGetFieldByNumber(a, e, f));
    return n;
  };
  long const outputs = count(out[0]) + count(out[1]);
  EXPECT_EQ(mexstandin::liveArrays() - before, outputs) << "arrays left behind by the call";
  for (int i = 0; i < 2; ++i)
    if (out[i]) r.out[i].reset(out[i], mxDestroyArray);
  for (mxArray* a : in) mxDestroyArray(a);
  return r;
}

// An argument made from a copy of an array (for giving results back).
inline V copyOf(mxArray const* a) {
  return {[a] { return mxDuplicateArray(a); }};
}

// ---- arrays returned ----

inline mxArray const* field(mxArray const* s, std::size_t i, char const* name) {
  return s ? mxGetField(s, i, name) : nullptr;
}

inline std::vector<double> doubles(mxArray const* a) {
  std::vector<double> v;
  if (!a || !mxIsDouble(a)) return v;
  double const* p = mxGetPr(a);
  for (std::size_t i = 0; i < mxGetNumberOfElements(a); ++i) v.push_back(p[i]);
  return v;
}

inline double scalarOf(mxArray const* a) {
  std::vector<double> v = doubles(a);
  return v.size() == 1 ? v[0] : -12345.0;
}

inline std::string textOf(mxArray const* a) {
  if (!a || !mxIsChar(a)) return "<not text>";
  char const* p = static_cast<char const*>(mxGetData(a));
  return std::string(p ? p : "", mxGetNumberOfElements(a));
}

inline std::vector<std::string> cellTexts(mxArray const* c) {
  std::vector<std::string> v;
  if (!c || !mxIsCell(c)) return v;
  for (std::size_t i = 0; i < mxGetNumberOfElements(c); ++i) v.push_back(textOf(mxGetCell(c, i)));
  return v;
}

inline std::string sigOf(mxArray const* codes) {
  std::string s;
  for (double d : doubles(codes)) s += static_cast<char>(d);
  return s;
}

inline std::vector<std::string> fieldNames(mxArray const* s) {
  std::vector<std::string> v;
  for (int f = 0; s && f < mxGetNumberOfFields(s); ++f) v.push_back(mxGetFieldNameByNumber(s, f));
  return v;
}

// Whether two arrays hold the same class, shape and values (structures and
// cells compared element by element, field names in order).
inline bool sameArray(mxArray const* a, mxArray const* b, std::string& why, std::string const& at = "") {
  if (!a || !b) {
    if (a != b) why = at + ": one side missing";
    return a == b;
  }
  if (mxGetClassID(a) != mxGetClassID(b)) {
    why = at + ": class " + std::to_string(mxGetClassID(a)) + " vs " + std::to_string(mxGetClassID(b));
    return false;
  }
  if (mxGetNumberOfDimensions(a) != mxGetNumberOfDimensions(b) || mxGetM(a) != mxGetM(b) || mxGetN(a) != mxGetN(b)) {
    why = at + ": shape " + std::to_string(mxGetM(a)) + "x" + std::to_string(mxGetN(a)) + " vs " +
          std::to_string(mxGetM(b)) + "x" + std::to_string(mxGetN(b));
    return false;
  }
  std::size_t const n = mxGetNumberOfElements(a);
  if (mxIsStruct(a)) {
    if (fieldNames(a) != fieldNames(b)) {
      why = at + ": field names differ";
      return false;
    }
    for (std::size_t e = 0; e < n; ++e)
      for (int f = 0; f < mxGetNumberOfFields(a); ++f)
        if (!sameArray(mxGetFieldByNumber(a, e, f), mxGetFieldByNumber(b, e, f), why,
                       at + "(" + std::to_string(e + 1) + ")." + mxGetFieldNameByNumber(a, f)))
          return false;
    return true;
  }
  if (mxIsCell(a)) {
    for (std::size_t i = 0; i < n; ++i) {
      mxArray const* x = mxGetCell(a, i);
      mxArray const* y = mxGetCell(b, i);
      bool const xe = !x || mxGetNumberOfElements(x) == 0, ye = !y || mxGetNumberOfElements(y) == 0;
      if (xe && ye && (!x || !y || mxIsDouble(x) == mxIsDouble(y))) continue;
      if (!sameArray(x, y, why, at + "{" + std::to_string(i + 1) + "}")) return false;
    }
    return true;
  }
  std::size_t bytes = 0;
  switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: bytes = 8; break;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: bytes = 4; break;
    case mxINT16_CLASS: case mxUINT16_CLASS: bytes = 2; break;
    default: bytes = 1;
  }
  if (n > 0 && std::memcmp(mxGetData(a), mxGetData(b), n * bytes) != 0) {
    why = at + ": values differ";
    return false;
  }
  return true;
}

// ---- files ----

inline void putFile(std::string const& path, std::vector<uint8_t> const& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline void put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Start of each data frame of a file and the end of the last one.
inline std::vector<std::size_t> frameStarts(std::vector<uint8_t> const& b) {
  std::vector<std::size_t> starts;
  std::size_t at = 16;
  while (at + 8 <= b.size()) {
    std::string const s = sig(be32(b, at));
    if (s != "1NVT" && s != "1TYP" && s != "1IDS") starts.push_back(at);
    at += 8 + be32(b, at + 4);
  }
  starts.push_back(at);
  return starts;
}

// The reader's calls, with a fresh registry for each test.
class ReadTest : public MexTest {
protected:
  void SetUp() override {
    MexTest::SetUp();
    rcall(0, {str("clear")});
  }
  void TearDown() override {
    rcall(0, {str("clear")});
    MexTest::TearDown();
  }

  std::string path(std::string const& name) {
    return tempPath(std::string("read_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                    "_" + name);
  }

  // Writes the frames (and header) with the writer module.
  void writeFile(std::string const& file, V frames, V header = none(), bool withHeader = false) {
    uint64_t const h = open(file, header, withHeader);
    ASSERT_NE(h, 0u);
    Result const r = write(h, frames);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(close(h), 1.0);
  }

  uint64_t ropen(std::string const& name) {
    RResult r = rcall(1, {str("open"), str(name)});
    EXPECT_TRUE(r.ok()) << r.error;
    return r.ok() && mxIsUint64(r.get()) ? *static_cast<uint64_t*>(mxGetData(r.get())) : 0;
  }
  RResult rread(uint64_t h) { return rcall(1, {str("read"), handleOf(h)}); }
  RResult rread(uint64_t h, double n) { return rcall(1, {str("read"), handleOf(h), num(n)}); }
  double rclose(uint64_t h) {
    RResult r = rcall(1, {str("close"), handleOf(h)});
    return r.ok() ? *static_cast<uint32_t*>(mxGetData(r.get())) : -1;
  }
  RResult load(std::string const& name, int nlhs = 2) { return rcall(nlhs, {str("load"), str(name)}); }
};

// Frames of one 1-by-3 double matrix 1FQ0 at times 0, 0.5, 1, ... on stream
// i % 2 (with the writer's frame structure).
inline V sequence(std::size_t n) {
  std::vector<std::vector<V>> values;
  for (std::size_t i = 0; i < n; ++i)
    values.push_back({codes("1FQ0"), num(static_cast<double>(i % 2)), num(0.5 * static_cast<double>(i)),
                      st({{"MD_1FQ0", row({double(i), double(i) + 0.25, -double(i)})}})});
  return structArray({"fsig", "stream", "time", "data"}, values);
}

}  // namespace mextest

#endif

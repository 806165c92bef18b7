// The reader's conversion of frames, matrices and headers, and the round
// trip writer -> reader -> writer through the host stand-in.
#include "mex_read_support.h"

#include <cmath>
#include <map>

using namespace mextest;

namespace {

// ---- matrices straight from the object layer ----

template <class T>
void expectColumns(Kestrin::SDIFMatrix const& m, mxArray const* a) {
  // The sizes come first because the loop below uses them to index the raw data. A failed
  // assertion leaves this helper only, and the calling test goes on.
  ASSERT_EQ(mxGetM(a), static_cast<std::size_t>(m.GetNbRows()));
  ASSERT_EQ(mxGetN(a), static_cast<std::size_t>(m.GetNbCols()));
  T const* out = static_cast<T const*>(mxGetData(a));
  std::size_t const rows = mxGetM(a);
  // The matrix is asked by row and column while the array is addressed down its columns. In a 2 x
  // 3 array, element (1, 2) lies at 1 + 2 * 2 = 5, the last place. Going through double lets one
  // comparison serve all the classes.
  for (int r = 0; r < m.GetNbRows(); ++r)
    for (int c = 0; c < m.GetNbCols(); ++c)
      ASSERT_EQ(static_cast<double>(out[static_cast<std::size_t>(r) + static_cast<std::size_t>(c) * rows]),
                m.GetDouble(r, c))
          << r << "," << c;
}

// Converts a matrix of each element type in each shape and compares it element by element. The
// shapes with a zero extent never enter the value loops, so for them only the class and the two
// sizes are checked: 0 x 4 has to stay 0 x 4.
TEST(ReadConversion, EveryClassAndShapeInColumnOrder) {
  Kestrin::KestrinInit("");
  struct Type {
    SdifDataTypeE type;
    mxClassID cls;
  };
  Type const types[] = {{eDataFloat8, mxDOUBLE_CLASS}, {eDataFloat4, mxSINGLE_CLASS}, {eDataInt1, mxINT8_CLASS},
                        {eDataInt2, mxINT16_CLASS},    {eDataInt4, mxINT32_CLASS},    {eDataUInt1, mxUINT8_CLASS},
                        {eDataUInt2, mxUINT16_CLASS},  {eDataUInt4, mxUINT32_CLASS}};
  // Shapes: single column, single row, square-ish, long rows, empty ones.
  std::pair<int, int> const shapes[] = {{2, 3}, {5, 1}, {1, 5}, {37, 29}, {3, 9000}, {0, 4}, {4, 0}, {0, 0}};
  for (Type const& t : types)
    for (auto const& shape : shapes) {
      SCOPED_TRACE(std::to_string(t.type) + " " + std::to_string(shape.first) + "x" + std::to_string(shape.second));
      Kestrin::SDIFMatrix m(SdifStringToSignature("1ABC"), shape.first, shape.second, t.type);
      // The values run from -40 to 59. Rows and columns weigh differently, so swapped indices
      // show: (1, 2) gives 7 + 6 - 40 = -27 and (2, 1) gives 14 + 3 - 40 = -23.
      for (int r = 0; r < shape.first; ++r)
        for (int c = 0; c < shape.second; ++c) m.Set(r, c, static_cast<double>((r * 7 + c * 3) % 100 - 40));
      // The array belongs to the caller, hence the pointer that destroys it when the shape is
      // done.
      std::unique_ptr<mxArray, void (*)(mxArray*)> a(readhandler::matrixArray(m), mxDestroyArray);
      ASSERT_NE(a.get(), nullptr);
      // The class has to be certain before the switch, because the helper casts the data to the
      // element type chosen there.
      ASSERT_EQ(mxGetClassID(a.get()), t.cls);
      switch (t.cls) {
        case mxDOUBLE_CLASS: expectColumns<double>(m, a.get()); break;
        case mxSINGLE_CLASS: expectColumns<float>(m, a.get()); break;
        case mxINT8_CLASS: expectColumns<int8_t>(m, a.get()); break;
        case mxINT16_CLASS: expectColumns<int16_t>(m, a.get()); break;
        case mxINT32_CLASS: expectColumns<int32_t>(m, a.get()); break;
        case mxUINT8_CLASS: expectColumns<uint8_t>(m, a.get()); break;
        case mxUINT16_CLASS: expectColumns<uint16_t>(m, a.get()); break;
        // Only uint32 can arrive here: the other seven classes of the table have their own case,
        // and the assertion above has ruled out anything else.
        default: expectColumns<uint32_t>(m, a.get()); break;
      }
    }
}

// Text does not follow the column order of the numbers: whatever its shape in the file, it becomes
// one row of characters, read row after row.
TEST(ReadConversion, TextIsACharRowInFileOrder) {
  Kestrin::KestrinInit("");
  Kestrin::SDIFMatrix column(SdifStringToSignature("1TXT"), 4, 1, eDataText);
  // Four bytes for the four rows, one of them above the ASCII range and the last one zero; the
  // terminator of the literal comes after them and is not part of the text.
  char const* abc = "ab\xe9\0";
  column.SetCol(abc, 0);
  std::unique_ptr<mxArray, void (*)(mxArray*)> a(readhandler::matrixArray(column), mxDestroyArray);
  ASSERT_TRUE(mxIsChar(a.get()));
  EXPECT_EQ(mxGetM(a.get()), 1u);
  // The length is given because a string built from the literal alone would stop before the zero
  // byte.
  EXPECT_EQ(textOf(a.get()), std::string("ab\xe9\0", 4));  // every byte, zero included

  Kestrin::SDIFMatrix grid(SdifStringToSignature("1TXT"), 2, 3, eDataText);
  char const rows[2][3] = {{'a', 'b', 'c'}, {'d', 'e', 'f'}};
  grid.SetRow(rows[0], 0);
  grid.SetRow(rows[1], 1);
  a.reset(readhandler::matrixArray(grid));
  // Taken down the columns, the same grid would read "adbecf".
  EXPECT_EQ(textOf(a.get()), "abcdef");
  EXPECT_EQ(mxGetM(a.get()), 1u);
}

// ---- through the writer and back ----

// An array of the class holding the values v in column order.
V ofClass(mxClassID id, std::vector<mwSize> dims, std::vector<double> const& v) {
  // The element type and the class id have to change together in every case, since code that
  // receives the array goes by the id to interpret its data.
  switch (id) {
    case mxSINGLE_CLASS: return numeric<float>(id, dims, std::vector<float>(v.begin(), v.end()));
    case mxINT8_CLASS: return numeric<int8_t>(id, dims, std::vector<int8_t>(v.begin(), v.end()));
    case mxINT16_CLASS: return numeric<int16_t>(id, dims, std::vector<int16_t>(v.begin(), v.end()));
    case mxINT32_CLASS: return numeric<int32_t>(id, dims, std::vector<int32_t>(v.begin(), v.end()));
    case mxUINT8_CLASS: return numeric<uint8_t>(id, dims, std::vector<uint8_t>(v.begin(), v.end()));
    case mxUINT16_CLASS: return numeric<uint16_t>(id, dims, std::vector<uint16_t>(v.begin(), v.end()));
    case mxUINT32_CLASS: return numeric<uint32_t>(id, dims, std::vector<uint32_t>(v.begin(), v.end()));
    default: return numeric<double>(id, dims, v);
  }
}

// Frames covering the classes, shapes, several matrices and streams, and a
// frame without matrices.
V variedFrames() {
  // Makes a matrix filled with the cycle -2, -1, 0, 1, 2, 3, 4. Apart from zero, no extent used
  // below is a multiple of 7, so neighbouring columns start at different values and a mixed-up
  // order shows. An extent of zero makes n zero and leaves the matrix without values.
  auto m = [](mxClassID id, std::vector<mwSize> dims) {
    std::vector<double> v;
    std::size_t n = 1;
    for (mwSize d : dims) n *= d;
    for (std::size_t i = 0; i < n; ++i) v.push_back(static_cast<double>(i % 7) - 2);
    return ofClass(id, dims, v);
  };
  // The times never decrease, and the first two frames share time 0 in different streams. The
  // stream 4294967295 is the largest 32-bit number, which a signed conversion on the way would
  // turn negative.
  std::vector<std::vector<V>> f = {
      {codes("1TRC"), num(0), num(0), st({{"MD_1TRC", m(mxDOUBLE_CLASS, {3, 4})}, {"MD_1F32", m(mxSINGLE_CLASS, {2, 3})}})},
      {codes("1ABC"), num(1), num(0), st({{"MD_I008", m(mxINT8_CLASS, {2, 5})}, {"MD_I016", m(mxINT16_CLASS, {1, 3})},
                                          {"MD_I032", m(mxINT32_CLASS, {4, 1})}})},
      {codes("1ABC"), num(2), num(0.25), st({{"MD_U008", m(mxUINT8_CLASS, {3, 3})}, {"MD_U016", m(mxUINT16_CLASS, {2, 2})},
                                             {"MD_U032", m(mxUINT32_CLASS, {1, 6})}})},
      {codes("1EMP"), num(0), num(0.5), st({})},
      {codes("1SHP"), num(4294967295.0), num(0.75),
       st({{"MD_0ROW", m(mxDOUBLE_CLASS, {0, 5})}, {"MD_0COL", m(mxINT16_CLASS, {5, 0})}, {"MD_0BY0", empty()},
           {"MD_TEXT", str("a text")}})},
      {codes("1TRC"), num(0), num(1), st({{"MD_1TRC", m(mxDOUBLE_CLASS, {60, 40})}})},
  };
  return structArray({"fsig", "stream", "time", "data"}, f);
}

// The result is compared with the very struct array that was given to the writer, so classes,
// shapes, field order and empty matrices all have to survive the way through the file.
TEST_F(ReadTest, FramesComeBackAsTheWriterTookThem) {
  std::string const file = path("varied.sdif");
  V const frames = variedFrames();
  writeFile(file, frames);
  RResult const r = load(file, 1);
  ASSERT_TRUE(r.ok()) << r.error;
  // The first warning is looked up only if the expectation fails, and then there is at least one;
  // on success the empty list is not touched.
  EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
  // make() builds a second copy of the input in host form, owned here, because the reader's result
  // can only be compared with a host array.
  std::unique_ptr<mxArray, void (*)(mxArray*)> written(frames.make(), mxDestroyArray);
  std::string why;
  EXPECT_TRUE(sameArray(written.get(), r.get(), why)) << why;
  EXPECT_EQ(fieldNames(r.get()), (std::vector<std::string>{"fsig", "stream", "time", "data"}));
}

TEST_F(ReadTest, LargeMatricesComeBackWholeFromHostArraysOrTheirOwn) {
  // Large enough for arrays the host makes, of every class, beside a small
  // one and a text; the same when the host cannot make them.
  std::vector<std::pair<std::string, V>> data;
  mxClassID const classes[] = {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS,  mxINT16_CLASS,
                               mxINT32_CLASS,  mxUINT8_CLASS,  mxUINT16_CLASS, mxUINT32_CLASS};
  for (mxClassID id : classes) {
    // 517 * 1031 is 533027 elements, so even the 1-byte classes take twice the 262144 bytes named
    // here.
    std::size_t const rows = 517, cols = 1031;  // over 256 KiB even for 1-byte elements
    std::vector<double> v(rows * cols);
    // The remainders run from 0 to 112 and so fit into every class, int8 with its limit of 127
    // included. Element 4, for example, is 124 % 113 = 11.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>((i * 31) % 113);
    // Adding 100 gives three digits for any class id below 100, so that with the C each matrix
    // gets a signature of four characters of its own.
    data.push_back({"MD_C" + std::to_string(100 + static_cast<int>(id)), ofClass(id, {rows, cols}, v)});
  }
  data.push_back({"MD_SMAL", numeric<double>(mxDOUBLE_CLASS, {2, 2}, {1, 2, 3, 4})});
  data.push_back({"MD_TEXT", str("words")});
  V const frames = structArray({"fsig", "stream", "time", "data"}, {{codes("1BIG"), num(0), num(0), st(data)}});
  std::string const file = path("large.sdif");
  writeFile(file, frames);
  // Built before the loop, so this array is in both counts of live arrays and does not upset their
  // comparison.
  std::unique_ptr<mxArray, void (*)(mxArray*)> written(frames.make(), mxDestroyArray);
  // The second pass takes the way the reader falls back on when the host gives it no array; the
  // frames have to come out the same.
  for (bool hostFails : {false, true}) {
    SCOPED_TRACE(hostFails ? "host cannot make arrays" : "host makes arrays");
    // The count starts anew in each pass, which is why the same 8 is expected both times.
    mexstandin::resetHostCalls();
    mexstandin::setHostCallsFail(hostFails);
    long const live = mexstandin::liveArrays();
    {
      // The result lives in a block of its own so that it is gone before the live arrays are
      // counted again; otherwise it would look like a leak.
      RResult const r = load(file, 1);
      ASSERT_TRUE(r.ok()) << r.error;
      std::string why;
      EXPECT_TRUE(sameArray(written.get(), r.get(), why)) << why;
    }
    // One call for each of the eight classes, also when the calls fail: the reader neither asks
    // twice for a matrix nor gives up asking after the first failure.
    EXPECT_EQ(mexstandin::hostCalls(), 8);  // the large numeric matrices only
    // In the failing pass this also shows that nothing is left behind by the attempts that did not
    // work.
    EXPECT_EQ(mexstandin::liveArrays(), live);
  }
  mexstandin::resetHostCalls();
}

// Writes a file, reads it, gives the result unchanged to the writer and compares the two files
// byte by byte. The reader's output must therefore be valid writer input, in the header as well as
// in the frames.
TEST_F(ReadTest, ReaderOutputWritesTheSameFile) {
  std::string const first = path("first.sdif"), second = path("second.sdif");
  // Cells are listed down the columns: the first four entries are the names, the last four their
  // values. The third row is empty in both columns and separates two tables, and "other" has an
  // empty text as its value, which must not be taken for such a separator.
  V const header = st(
      {{"NVT", cell(4, 2, {str("creator"), str("date"), none(), str("other"), str("me"), str("today"), none(),
                           str("")})},
       {"TYP", st({{"MTD", structArray({"msig", "cname"},
                                       {{codes("1ABC"), cell(1, 2, {str("a"), str("b")})},
                                        {codes("1TRC"), cell(1, 1, {str("Extra")})}})},
                   {"FTD", structArray({"fsig", "msig", "mname"},
                                       {{codes("1FRA"), numeric<double>(mxDOUBLE_CLASS, {2, 4}, {49, 49, 65, 84, 66, 82, 67, 67}),
                                         cell(1, 2, {str("first"), str("second")})}})}})}});
  writeFile(first, variedFrames(), header, true);
  RResult const r = load(first);
  ASSERT_TRUE(r.ok()) << r.error;
  // The second output of the load is the header and goes in when the file is opened; the first
  // output holds the frames and follows with the write.
  uint64_t const h = open(second, copyOf(r.get(1)), true);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(write(h, copyOf(r.get(0))).ok());
  // The close has to come before the comparison, so that the second file is complete when it is
  // read.
  ASSERT_EQ(close(h), 1.0);
  EXPECT_EQ(readFile(first), readFile(second));
}

// A header without content keeps its full structure: every field exists with its usual subfields
// and no elements, so calling code can address them without first testing that they are there.
TEST_F(ReadTest, HeaderFieldsArePresentAndEmptyWithoutContent) {
  std::string const file = path("plain.sdif");
  writeFile(file, sequence(1));
  uint64_t const h = ropen(file);
  RResult const r = rcall(1, {str("header"), handleOf(h)});
  ASSERT_TRUE(r.ok()) << r.error;
  mxArray const* hd = r.get();
  EXPECT_EQ(fieldNames(hd), (std::vector<std::string>{"NVT", "TYP", "IDS"}));
  mxArray const* nvt = field(hd, 0, "NVT");
  ASSERT_TRUE(mxIsCell(nvt));
  // The empty table is 0 x 2 and not 0 x 0, so its name and value columns can still be addressed.
  EXPECT_EQ(mxGetM(nvt), 0u);
  EXPECT_EQ(mxGetN(nvt), 2u);
  mxArray const* mtd = field(field(hd, 0, "TYP"), 0, "MTD");
  mxArray const* ftd = field(field(hd, 0, "TYP"), 0, "FTD");
  mxArray const* ids = field(hd, 0, "IDS");
  EXPECT_EQ(mxGetNumberOfElements(mtd), 0u);
  EXPECT_EQ(fieldNames(mtd), (std::vector<std::string>{"msig", "cname"}));
  EXPECT_EQ(fieldNames(ftd), (std::vector<std::string>{"fsig", "msig", "mname"}));
  EXPECT_EQ(fieldNames(ids), (std::vector<std::string>{"id", "source", "treeway"}));
  EXPECT_EQ(mxGetNumberOfElements(ids), 0u);
  // An empty header given back to the writer writes no chunk and no warning.
  std::string const again = path("again.sdif");
  uint64_t const w = open(again, copyOf(hd), true);
  ASSERT_EQ(close(w), 1.0);
  // The 16 bytes are the general header alone; any table written from the empty fields would make
  // the file longer.
  EXPECT_EQ(readFile(again).size(), 16u);
  EXPECT_TRUE(mexstandin::warnings().empty());
}

TEST_F(ReadTest, HeaderHoldsTablesTypesAndStreamIDs) {
  // Written with the library: the writer module writes no stream ID table.
  std::string const file = path("ids.sdif");
  Kestrin::KestrinInit("");
  {
    SdifFileT* f = SdifFOpen(file.c_str(), eModeWrite);
    ASSERT_NE(f, nullptr);
    // The puts that follow go into the table made last: b and a into this one, c into the next.
    SdifNameValuesLNewTable(f->NameValues, 0xFFFFFFFDu);
    SdifNameValuesLPutCurrNVT(f->NameValues, "b", "two");
    SdifNameValuesLPutCurrNVT(f->NameValues, "a", "one");
    SdifNameValuesLNewTable(f->NameValues, 0xFFFFFFFDu);
    SdifNameValuesLPutCurrNVT(f->NameValues, "c", "three");
    SdifStringT* types = SdifStringNew();
    // The first line adds a column to a type the library already knows, the second declares a new
    // matrix type, and the third adds a component to a known frame type. The checks below need all
    // three kinds.
    SdifStringAppend(types, "1MTD 1TRC {Extra}\n1MTD 1ABC {x, y}\n1FTD 1TRC {1ABC more;}\n");
    SdifFGetAllTypefromSdifString(f, types);
    SdifStringFree(types);
    // Stream 7 is entered before stream 2 on purpose, since the reader is expected to list them by
    // rising number.
    SdifStreamIDTablePutSID(f->StreamIDsTable, 7, "analysis", "lead/voice");
    SdifStreamIDTablePutSID(f->StreamIDsTable, 2, "synth", "bass");
    // The tables have to be filled before this point: the chunks are written from them, after the
    // general header and ahead of the first frame.
    SdifFWriteGeneralHeader(f);
    SdifFWriteAllASCIIChunks(f);
    Kestrin::SDIFFrame frame;
    frame.SetHeader("1TRC", 2, 0.5);
    // Five columns: the four that 1TRC has by itself and the Extra declared above.
    Kestrin::SDIFMatrix m("1TRC", 1, 5, eDataFloat4);
    frame.AddMatrix(m);
    frame.Write(f);
    SdifFClose(f);
  }
  uint64_t const h = ropen(file);
  RResult const r = rcall(1, {str("header"), handleOf(h)});
  ASSERT_TRUE(r.ok()) << r.error;
  mxArray const* nvt = field(r.get(), 0, "NVT");
  ASSERT_EQ(mxGetM(nvt), 4u);  // two tables, a separating row of empty cells
  // b was entered before a, so the expected order is not the order of entry.
  EXPECT_EQ(cellTexts(nvt)[0], "a");
  EXPECT_EQ(cellTexts(nvt)[1], "b");
  // With four rows, elements 2 and 6 are the two cells of the third row, 2 + 0 * 4 and 2 + 1 * 4.
  // A separator has no cell contents at all, which sets it apart from an empty text.
  EXPECT_EQ(mxGetCell(nvt, 2), nullptr);
  EXPECT_EQ(mxGetCell(nvt, 6), nullptr);
  EXPECT_EQ(cellTexts(nvt)[3], "c");
  EXPECT_EQ(cellTexts(nvt)[4], "one");
  EXPECT_EQ(cellTexts(nvt)[7], "three");

  // Own declarations only: the column and component a file adds to a
  // predefined type, as the file has them.
  mxArray const* mtd = field(field(r.get(), 0, "TYP"), 0, "MTD");
  ASSERT_EQ(mxGetNumberOfElements(mtd), 2u);
  std::map<std::string, std::vector<std::string>> columns;
  // Keyed by signature, so the checks do not depend on the order in which the reader lists the
  // types.
  for (std::size_t k = 0; k < 2; ++k) columns[sigOf(field(mtd, k, "msig"))] = cellTexts(field(mtd, k, "cname"));
  // Index, Frequency, Amplitude and Phase are missing here because the file did not declare them;
  // the columns command further down does include them.
  EXPECT_EQ(columns["1TRC"], (std::vector<std::string>{"Extra"}));
  EXPECT_EQ(columns["1ABC"], (std::vector<std::string>{"x", "y"}));
  mxArray const* ftd = field(field(r.get(), 0, "TYP"), 0, "FTD");
  ASSERT_EQ(mxGetNumberOfElements(ftd), 1u);
  EXPECT_EQ(sigOf(field(ftd, 0, "fsig")), "1TRC");
  EXPECT_EQ(sigOf(field(ftd, 0, "msig")), "1ABC");
  EXPECT_EQ(cellTexts(field(ftd, 0, "mname")), (std::vector<std::string>{"more"}));

  mxArray const* ids = field(r.get(), 0, "IDS");
  ASSERT_EQ(mxGetNumberOfElements(ids), 2u);
  EXPECT_EQ(scalarOf(field(ids, 0, "id")), 2);
  EXPECT_EQ(textOf(field(ids, 0, "source")), "synth");
  EXPECT_EQ(scalarOf(field(ids, 1, "id")), 7);
  EXPECT_EQ(textOf(field(ids, 1, "treeway")), "lead/voice");

  // Columns as the file sees the type: the predefined part included.
  struct Case {
    V msig;
    std::vector<std::string> names;
  };
  // The signature may be a text or a row of character codes. A type nobody declared is no error
  // and gives a list without names.
  std::vector<Case> const cases = {
      {str("1TRC"), {"Index", "Frequency", "Amplitude", "Phase", "Extra"}},
      {codes("1ABC"), {"x", "y"}},
      {str("1FQ0"), {"Frequency", "Confidence", "Score", "RealAmplitude"}},
      {str("9ZZZ"), {}},
  };
  for (Case const& c : cases) {
    RResult const col = rcall(1, {str("columns"), handleOf(h), c.msig});
    ASSERT_TRUE(col.ok()) << col.error;
    EXPECT_EQ(cellTexts(col.get()), c.names);
    // Holds for the unknown type too: its list is 1 x 0.
    EXPECT_EQ(mxGetM(col.get()), 1u);
  }
}

TEST_F(ReadTest, SelectionsInTheName) {
  std::string const file = path("sel.sdif");
  // The four frames differ in signature, stream and matrices so that each selection below picks
  // its own set. Their times 0 to 3 serve as their names in the expected lists.
  writeFile(file, structArray({"fsig", "stream", "time", "data"},
                              {{codes("1FQ0"), num(1), num(0), st({{"MD_1ABC", row({1, 2, 3})}, {"MD_1DEF", row({4})}})},
                               {codes("1TRC"), num(2), num(1), st({{"MD_1ABC", numeric<double>(mxDOUBLE_CLASS, {2, 2}, {1, 2, 3, 4})}})},
                               {codes("1FQ0"), num(2), num(2), st({{"MD_1DEF", row({5})}})},
                               {codes("1FQ0"), num(1), num(3), st({})}}));
  struct Case {
    char const* selection;
    std::vector<double> times;
  };
  // Both ends of a time range count, so 1-2 gives the frames at 1 and 2. Parts can be combined:
  // stream 2 has frames at 1 and 2, but only the one at 2 is a 1FQ0. A selection that matches
  // nothing is no error.
  Case const cases[] = {
      {"::#1", {0, 3}},      {"::#2", {1, 2}},     {"::1TRC", {1}},      {"::/1DEF", {0, 2}},
      {"::@1-2", {1, 2}},    {"::#2:1FQ0", {2}},   {"::#9", {}},         {"::/1XYZ", {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.selection);
    RResult const r = load(file + c.selection, 1);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.warnings.empty());
    std::vector<double> times;
    for (std::size_t i = 0; i < mxGetNumberOfElements(r.get()); ++i) times.push_back(scalarOf(field(r.get(), i, "time")));
    EXPECT_EQ(times, c.times);
    // Also true for the two selections without a match: their result is 1 x 0 and still has the
    // four fields.
    EXPECT_EQ(mxGetM(r.get()), 1u);
    EXPECT_EQ(fieldNames(r.get()), (std::vector<std::string>{"fsig", "stream", "time", "data"}));
  }
  // Matrices, rows and columns.
  RResult r = load(file + "::/1DEF", 1);
  // The frame at time 0 was written with 1ABC as well; a matrix selection thins out the frame and
  // does not only choose between frames.
  EXPECT_EQ(fieldNames(field(r.get(), 0, "data")), (std::vector<std::string>{"MD_1DEF"}));
  r = load(file + "::1TRC_2.1", 1);
  ASSERT_TRUE(r.ok()) << r.error;
  // The row number comes first, then the column, both counted from 1. The matrix has the rows 1 3
  // and 2 4, so row 2 and column 1 give 2, while the other way round would give 3.
  EXPECT_EQ(doubles(field(field(r.get(), 0, "data"), 0, "MD_1ABC")), (std::vector<double>{2}));
  // A selection the library refuses.
  r = load(file + "::#1 2", 1);
  // A malformed selection has an identifier of its own, so callers can tell it from a file that
  // cannot be opened.
  EXPECT_EQ(r.id, "Morvel_read_handler:selection");
  EXPECT_NE(r.error.find(file), std::string::npos);
}

// Times of every frame of a read result.
std::vector<double> timesOf(RResult const& r) {
  std::vector<double> t;
  // A failed call has no result array; the list then stays empty, and the caller's comparison
  // fails in place of a crash.
  for (std::size_t i = 0; r.get() && i < mxGetNumberOfElements(r.get()); ++i) t.push_back(scalarOf(field(r.get(), i, "time")));
  return t;
}

TEST_F(ReadTest, IndexSeekAndRewind) {
  std::string const file = path("dir.sdif");
  writeFile(file, sequence(8));  // times 0, 0.5, ..., 3.5
  uint64_t const h = ropen(file);
  // Leaves the handle in the middle of the file, so that the index below has to cover frames
  // already read as well as frames still to come.
  EXPECT_EQ(timesOf(rread(h, 2)), (std::vector<double>{0, 0.5}));

  RResult const d = rcall(1, {str("index"), handleOf(h)});
  ASSERT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(fieldNames(d.get()), (std::vector<std::string>{"time", "stream", "fsig", "nbmatrix"}));
  EXPECT_EQ(doubles(field(d.get(), 0, "time")), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5}));
  EXPECT_EQ(doubles(field(d.get(), 0, "stream")), (std::vector<double>{0, 1, 0, 1, 0, 1, 0, 1}));
  mxArray const* fsig = field(d.get(), 0, "fsig");
  // One row for each frame and one column for each character of the signature, unlike the 1 x 4
  // row that a single frame carries.
  EXPECT_EQ(mxGetM(fsig), 8u);
  EXPECT_EQ(mxGetN(fsig), 4u);
  EXPECT_EQ(doubles(fsig)[0], '1');
  // Row 7 of column 3 is at 3 * 8 + 7 = 31, the last element; together with element 0 it catches a
  // matrix filled row by row.
  EXPECT_EQ(doubles(fsig)[3 * 8 + 7], '0');
  EXPECT_EQ(doubles(field(d.get(), 0, "nbmatrix")), std::vector<double>(8, 1));
  // The reading position is kept.
  EXPECT_EQ(timesOf(rread(h, 1)), (std::vector<double>{1}));

  struct Case {
    V time;
    std::vector<double> found;   // [] when none is left
    std::vector<double> next2;   // the two reads after it
  };
  std::vector<Case> const cases = {
      {num(2.2), {2.5}, {2.5, 3}},          // after the position
      {num(0.5), {0.5}, {0.5, 1}},          // before it, on a frame
      {num(-INFINITY), {0}, {0, 0.5}},
      {num(3.5), {3.5}, {3.5}},
      {num(9), {}, {}},
      {numeric<int32_t>(mxINT32_CLASS, {1, 1}, {1}), {1}, {1, 1.5}},
  };
  // The cases share one handle, so each seek starts where the reads of the case before it ended.
  // That makes 0.5 a move backwards and lets the last case start from the end of the file, where
  // the seek to 9 left it.
  for (Case const& c : cases) {
    RResult const t = rcall(1, {str("seek"), handleOf(h), c.time});
    ASSERT_TRUE(t.ok()) << t.error;
    // The seek returns the time of the frame it found, the first one at or after the time asked
    // for: 2.2 gives 2.5.
    EXPECT_EQ(doubles(t.get()), c.found);
    // The frame found has not been consumed, so it is the first to be read. After the seek to 3.5
    // only one of the two frames asked for is left.
    EXPECT_EQ(timesOf(rread(h, 2)), c.next2);
  }
  ASSERT_TRUE(rcall(0, {str("rewind"), handleOf(h)}).ok());
  // All eight frames come again, whatever the seeks before did to the position.
  EXPECT_EQ(timesOf(rread(h)).size(), 8u);
  RResult const end = rread(h);
  EXPECT_EQ(mxGetN(end.get()), 0u);
  EXPECT_EQ(fieldNames(end.get()), (std::vector<std::string>{"fsig", "stream", "time", "data"}));
}

TEST_F(ReadTest, IndexAndSeekFollowTheSelection) {
  std::string const file = path("dirsel.sdif");
  writeFile(file, sequence(8));
  uint64_t const h = ropen(file + "::#1");
  RResult const d = rcall(1, {str("index"), handleOf(h)});
  // sequence() alternates between streams 0 and 1, so stream 1 has every second frame, beginning
  // at 0.5.
  EXPECT_EQ(doubles(field(d.get(), 0, "time")), (std::vector<double>{0.5, 1.5, 2.5, 3.5}));
  // The frame at 2 would be nearer, but it belongs to stream 0; the search must pass over frames
  // that the selection leaves out.
  EXPECT_EQ(doubles(rcall(1, {str("seek"), handleOf(h), num(1.7)}).get()), (std::vector<double>{2.5}));
  EXPECT_EQ(timesOf(rread(h)), (std::vector<double>{2.5, 3.5}));
  // A fresh file: the time search enters frames into the directory without
  // reading them first.
  uint64_t const g = ropen(file + "::#0");
  EXPECT_EQ(doubles(rcall(1, {str("seek"), handleOf(g), num(1.7)}).get()), (std::vector<double>{2}));
  EXPECT_EQ(timesOf(rread(g)), (std::vector<double>{2, 3}));
  // Goes back to a frame that neither the first seek nor the read delivered; only the directory
  // knows of it.
  EXPECT_EQ(doubles(rcall(1, {str("seek"), handleOf(g), num(0)}).get()), (std::vector<double>{0}));
  EXPECT_EQ(timesOf(rread(g, 1)), (std::vector<double>{0}));
}

// Frames without matrices stand at the start, at the end and two in a row, because a reader that
// looks for the next matrix to find the next frame would miss them there.
TEST_F(ReadTest, FramesWithoutMatricesAreDeliveredEverywhere) {
  std::string const file = path("empty.sdif");
  writeFile(file, structArray({"fsig", "stream", "time", "data"},
                              {{codes("1EMP"), num(0), num(0), st({})},
                               {codes("1FQ0"), num(0), num(1), st({{"MD_1FQ0", row({1})}})},
                               {codes("1EMP"), num(0), num(2), st({})},
                               {codes("1EMP"), num(0), num(3), st({})}}));
  uint64_t const h = ropen(file);
  EXPECT_EQ(timesOf(rread(h)), (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(doubles(field(rcall(1, {str("index"), handleOf(h)}).get(), 0, "nbmatrix")),
            (std::vector<double>{0, 1, 0, 0}));
  // The seek may stop at a frame without matrices just as at any other: the first time from 1.5 on
  // is 2.
  EXPECT_EQ(doubles(rcall(1, {str("seek"), handleOf(h), num(1.5)}).get()), (std::vector<double>{2}));
  RResult const r = rread(h, 1);
  EXPECT_EQ(timesOf(r), (std::vector<double>{2}));
  EXPECT_EQ(sigOf(field(r.get(), 0, "fsig")), "1EMP");
  // The data of such a frame is a struct without fields, so code that walks through the field
  // names needs no special case.
  EXPECT_EQ(mxGetNumberOfFields(field(r.get(), 0, "data")), 0);
  // A matrix selection leaves out frames without the matrices it names.
  EXPECT_EQ(timesOf(load(file + "::/1FQ0", 1)), (std::vector<double>{1}));
}

}  // namespace

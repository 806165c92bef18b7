// Conversion of the header structure of "open": name-value tables, matrix
// and frame types, their messages, and the header chunks written.
#include "mex_test_support.h"

using namespace mextest;

namespace {

// Unlike the frame fixture, this one opens nothing in SetUp, since the header under test is an
// argument of the open itself. Each test passes its own through openWith.
class MexHeader : public MexTest {
protected:
  void SetUp() override {
    MexTest::SetUp();
    path = tempPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".sdif");
  }
  // Opens with the header, closes, and returns the open command's error.
  std::string openWith(V header) {
    // An empty return value means that the open succeeded, so tests compare with "" for success
    // and with the full message for a refusal. The handle is used only after a successful open.
    // Closing it first means the test reads a finished file.
    Result r = call(1, {str("open"), str(path), header});
    if (r.ok()) {
      EXPECT_EQ(close(r.handle()), 1.0);
    }
    return r.error;
  }
  std::string typeText() {
    std::vector<Frame> typ = chunks(path, "1TYP");
    // If there is not exactly one type chunk, the count comes back as text. The searches in the
    // caller then fail and print that count, and nothing indexes an empty vector.
    return typ.size() == 1 ? typ[0].text() : "<" + std::to_string(typ.size()) + " 1TYP chunks>";
  }
  std::string path;
};

// These three helpers build the nested structures with a single element each, so a bad part can be
// put in one place while the rest stays valid.
V typ(Fields fields) { return st({{"TYP", st(fields)}}); }

V mtd(V msig, V cname) { return st({{"msig", msig}, {"cname", cname}}); }

V ftd(V fsig, V msig, V mname) { return st({{"fsig", fsig}, {"msig", msig}, {"mname", mname}}); }

// Component signatures as an n-by-4 double array.
V componentCodes(std::vector<std::string> sigs) {
  std::vector<double> v(sigs.size() * 4);
  // The array is filled in column order: character c of signature r goes to r + c * n. For
  // {"1ABC", "1DEF"} the E, at r = 1 and c = 2, lands at index 5. Each signature needs at least 4
  // characters, because four are read without a check.
  for (std::size_t r = 0; r < sigs.size(); ++r)
    for (std::size_t c = 0; c < 4; ++c) v[r + c * sigs.size()] = static_cast<unsigned char>(sigs[r][c]);
  return numeric<double>(mxDOUBLE_CLASS, {sigs.size(), 4}, v);
}

}  // namespace

// A row whose name is no text ends the current table, whether the cell is unset or holds a number
// such as 42. The five rows therefore give three tables of one pair each.
TEST_F(MexHeader, NameValueRowsFormTablesSeparatedByRowsWithoutName) {
  // Rows: (creator, me), ([], []), (date, today), (42, x), (tool, kit)
  V const nvt = cell(5, 2, {str("creator"), none(), str("date"), num(42), str("tool"),
                            str("me"), none(), str("today"), str("x"), str("kit")});
  ASSERT_EQ(openWith(st({{"NVT", nvt}})), "");
  std::vector<Frame> tables = chunks(path, "1NVT");
  ASSERT_EQ(tables.size(), 3u);
  std::vector<std::vector<std::string>> const expected = {{"creator", "me"}, {"date", "today"}, {"tool", "kit"}};
  for (std::size_t i = 0; i < tables.size(); ++i) {
    EXPECT_EQ(tables[i].stream, 0xFFFFFFFDu);
    for (auto const& word : expected[i]) EXPECT_NE(tables[i].text().find(word), std::string::npos) << tables[i].text();
  }
  // Finding the words alone would also pass if one table held all pairs. This check shows that the
  // first table stops before the second begins.
  EXPECT_EQ(tables[0].text().find("date"), std::string::npos);
}

TEST_F(MexHeader, NameValueTextsLongerThanTheStartBufferAreKept) {
  std::string const value(2000, 'v');
  ASSERT_EQ(openWith(st({{"NVT", cell(1, 2, {str("long"), str(value)})}})), "");
  std::vector<Frame> tables = chunks(path, "1NVT");
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_NE(tables[0].text().find(value), std::string::npos);
}

TEST_F(MexHeader, EmptyOrMissingPartsAddNothing) {
  // None of these is an error: an empty NVT of any class tried here, a table without rows, a TYP
  // that is a number or has only unknown fields, and a header with no elements. Compare the text
  // given as NVT in the next refusal test, which is not empty and is refused.
  std::vector<V> const headers = {
      st({{"NVT", empty()}}),
      st({{"NVT", empty(mxUINT8_CLASS)}}),
      st({{"NVT", cell(0, 2, {})}}),
      st({{"TYP", num(3)}}),
      st({{"TYP", st({{"other", num(1)}})}}),
      st({{"unrelated", num(1)}}),
      structArray({"NVT"}, {}),
  };
  for (auto const& header : headers) {
    ASSERT_EQ(openWith(header), "");
    // The length of the whole file is compared, so even an empty table or type chunk would be
    // noticed.
    EXPECT_EQ(readFile(path).size(), 16u);
  }
}

TEST_F(MexHeader, MatrixAndFrameTypesAreDeclared) {
  // Column names may be a cell array or, for a single column, plain text. In the frame type, row r
  // of msig belongs to name r of mname, so 1ABC goes with "first" and 1DEF with "second".
  V const types = typ({{"MTD", structArray({"msig", "cname"},
                                           {{codes("1ABC"), cell(1, 2, {str("freq"), str("amp")})},
                                            {codes("1DEF"), str("single")}})},
                       {"FTD", structArray({"fsig", "msig", "mname"},
                                           {{codes("1FRA"), componentCodes({"1ABC", "1DEF"}), cell(1, 2, {str("first"), str("second")})}})}});
  ASSERT_EQ(openWith(types), "");
  std::string const text = typeText();
  for (char const* part : {"1ABC", "freq", "amp", "1DEF", "single", "1FRA", "first", "second"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  // The order of declaration has to be kept, for the types as well as for the columns and
  // components inside them.
  EXPECT_LT(text.find("1ABC"), text.find("1DEF"));
  EXPECT_LT(text.find("first"), text.find("second"));
  EXPECT_LT(text.find("freq"), text.find("amp"));
  EXPECT_EQ(chunks(path, "1TYP")[0].stream, 0xFFFFFFFEu);
}

TEST_F(MexHeader, BadTypeDescriptionsAreRefusedWithTheirMessages) {
  // These two are valid parts, shared by the cases so that each header has one thing wrong and its
  // message can be put down to that.
  V const c = codes("1ABC");
  V const names = cell(1, 1, {str("a")});
  struct Case {
    char const* what;
    V header;
    std::string message;
  };
  // Messages are compared letter for letter, spacing included, so a change of wording has to be
  // made here too. Elements and rows are counted from 1. The component codes must be of class
  // double: the int32 case holds four codes in the right shape and is still refused. Two component
  // rows with one name fail like an unset name.
  std::vector<Case> const cases = {
      {"NVT not a cell", st({{"NVT", str("name")}}), "Morvel_write_handler :: NVT needs to be given as Nx2 cell array of strings"},
      {"NVT of 3 columns", st({{"NVT", cell(1, 3, {str("a"), str("b"), str("c")})}}),
       "Morvel_write_handler :: NVT needs to be given as Nx2 cell array of strings"},
      {"NVT numeric value", st({{"NVT", cell(1, 2, {str("a"), num(1)})}}), "Morvel_write_handler :: Failed to store NVT Name"},
      {"MTD without cname", typ({{"MTD", st({{"msig", c}})}}),
       "Morvel_write_handler :: MTD type description fields \"msig\" or \"cname\" are missing"},
      {"MTD not a structure", typ({{"MTD", empty()}}),
       "Morvel_write_handler :: MTD type description fields \"msig\" or \"cname\" are missing"},
      {"MTD msig of 3", typ({{"MTD", mtd(row({1, 2, 3}), names)}}),
       "Morvel_write_handler :: cannot write MTD Type :: msig entries have to be matrices with 4 elements !"},
      {"MTD msig as 3-character text", typ({{"MTD", mtd(str("1AB"), names)}}),
       "Morvel_write_handler :: cannot write MTD Type :: msig entries have to be matrices with 4 elements !"},
      {"MTD msig zeros", typ({{"MTD", mtd(row({0, 0, 0, 0}), names)}}),
       "Morvel_write_handler :: cannot write MTD Type :: msig of element 1 has to be 4 printable characters (codes 33 to 126)"},
      {"MTD msig with a brace", typ({{"MTD", mtd(str("1A{C"), names)}}),
       "Morvel_write_handler :: cannot write MTD Type :: msig of element 1 has to be 4 characters none of which is one of ,;{}:"},
      {"FTD fsig out of range", typ({{"FTD", ftd(row({300, -1, 0, 1e10}), componentCodes({"1ABC"}), names)}}),
       "Morvel_write_handler :: cannot write FTD Type :: fsig of element 1 has to be 4 printable characters (codes 33 to 126)"},
      {"FTD component codes with a blank", typ({{"FTD", ftd(c, componentCodes({"1A C"}), names)}}),
       "Morvel_write_handler :: cannot write FTD Type :: msig row 1 of element 1 has to be 4 printable characters (codes 33 to 126)"},
      {"MTD cname numeric", typ({{"MTD", mtd(c, num(1))}}),
       "Morvel_write_handler :: cname has to be cellarrays o strings or individual strings if the matrix contains a single colmun"},
      {"MTD cname cell with a number", typ({{"MTD", mtd(c, cell(1, 2, {str("a"), num(1)}))}}),
       "Morvel_write_handler :: cname has to be cellarrays of strings or individual strings if the matrix contains a single colmun"},
      {"MTD cname cell with unset element", typ({{"MTD", mtd(c, cell(1, 2, {str("a")}))}}),
       "Morvel_write_handler :: cname has to be cellarrays of strings or individual strings if the matrix contains a single colmun"},
      {"FTD without mname", typ({{"FTD", st({{"fsig", c}, {"msig", componentCodes({"1ABC"})}})}}),
       "Morvel_write_handler :: FTD type description fields \"fsig\" or \"msig\" or \"mname\" are missing"},
      {"FTD fsig of 2", typ({{"FTD", ftd(row({1, 2}), componentCodes({"1ABC"}), names)}}),
       "cannot write FTD Type :: sig entries have to be matrices with 4 elements !"},
      {"FTD msig int32", typ({{"FTD", ftd(c, numeric<int32_t>(mxINT32_CLASS, {1, 4}, {49, 65, 66, 67}), names)}}),
       "Morvel_write_handler :: matrixsig has to be a numeric array of type double"},
      {"FTD msig text", typ({{"FTD", ftd(c, str("1ABC"), names)}}),
       "Morvel_write_handler :: matrixsig has to be a numeric array of type double"},
      {"FTD msig sparse", typ({{"FTD", ftd(c, sparse(componentCodes({"1ABC"})), names)}}),
       "Morvel_write_handler :: matrixsig has to be a numeric array of type double"},
      {"FTD msig of 3 columns", typ({{"FTD", ftd(c, row({1, 2, 3}), names)}}),
       "Morvel_write_handler :: matrixsig has to be a nx4 array"},
      {"FTD mname text", typ({{"FTD", ftd(c, componentCodes({"1ABC"}), str("a"))}}),
       "Morvel_write_handler :: matrixname  has to be a 1-d cell array of strings"},
      {"FTD mname 2-by-2", typ({{"FTD", ftd(c, componentCodes({"1ABC"}), cell(2, 2, {str("a"), str("b"), str("c"), str("d")}))}}),
       "Morvel_write_handler :: matrixname  has to be a 1-d cell array of strings"},
      {"FTD fewer names than rows", typ({{"FTD", ftd(c, componentCodes({"1ABC", "1DEF"}), names)}}),
       "Morvel_write_handler :: Failed to store matrixName in FTD cell array has to contain  strings of size larger than 0."},
      {"FTD unset name", typ({{"FTD", ftd(c, componentCodes({"1ABC"}), cell(1, 1, {none()}))}}),
       "Morvel_write_handler :: Failed to store matrixName in FTD cell array has to contain  strings of size larger than 0."},
      {"FTD numeric name", typ({{"FTD", ftd(c, componentCodes({"1ABC"}), cell(1, 1, {num(1)}))}}),
       "Morvel_write_handler :: Failed to store matrixName of FTD cell array has to contain only strings"},
  };
  for (auto const& k : cases) {
    EXPECT_EQ(openWith(k.header), k.message) << k.what;
    // After a refused open, openWith has no handle to close, so the clear command is given before
    // the next case starts.
    call(0, {str("clear")});
  }
}

TEST_F(MexHeader, TypeErrorsOfTheObjectLayerBecomeCannotOpen) {
  // These headers pass the checks of the front end and fail only when the types are added to the
  // entity. The user then sees the general message for a failed open, with the path and the object
  // layer's text behind it.
  std::string const prefix = "Morvel_write_handler :: Cannot open file " + path + "\nsystem message is :: ";
  struct Case {
    char const* what;
    V header;
    std::string system;  // start of the object layer's message
  };
  // An empty cell of column names and a frame type with a 0-by-4 msig are well-formed input, but
  // leave a type with no content, which the object layer refuses. A column name with a blank fails
  // there as well.
  std::vector<Case> const cases = {
      {"no columns", typ({{"MTD", mtd(codes("1ABC"), cell(0, 0, {}))}}),
       "Error in SDIFEntity::AddMatrixType::uninitialized matrixtype "},
      {"column with a blank", typ({{"MTD", mtd(codes("1ABC"), str("a b"))}}), "Error in MatrixType::AddColumn"},
      {"no components", typ({{"FTD", ftd(codes("1FRA"), numeric<double>(mxDOUBLE_CLASS, {0, 4}, {}), cell(1, 0, {}))}}),
       "Error in SDIFEntity::AddFrameType::uninitialized frametype "},
  };
  for (auto const& k : cases) {
    std::string const error = openWith(k.header);
    // Only the start is compared, since the object layer's message goes on after the part given in
    // the table.
    EXPECT_EQ(error.rfind(prefix + k.system, 0), 0u) << k.what << ": " << error;
    call(0, {str("clear")});
  }
}

TEST_F(MexHeader, TablesAndTypesOfAFailedOpenReachNoLaterFile) {
  // The name-value table and the first matrix type are valid, and the failure comes with the
  // second matrix type. Whatever was taken over before that point has to be dropped again.
  V const header = st({{"NVT", cell(1, 2, {str("kept"), str("yes")})},
                       {"TYP", st({{"MTD", structArray({"msig", "cname"},
                                                       {{codes("1ABC"), str("ok")}, {row({1}), str("bad")}})}})}});
  EXPECT_EQ(openWith(header), "Morvel_write_handler :: cannot write MTD Type :: msig entries have to be matrices with 4 elements !");
  // This looks at the entities directly, because leftovers there would otherwise show only once a
  // later open used the same entity.
  for (auto* entity : pList) {
    EXPECT_FALSE(entity->IsOpen());
    EXPECT_EQ(entity->GetNbNVT(), 0);
    EXPECT_TRUE(entity->GetTypeString().empty());
  }
  // The second check goes through the commands: a file opened without a header must contain
  // neither the table nor the type of the failed one.
  std::string const next = tempPath("after_failed_header.sdif");
  close(open(next));
  EXPECT_TRUE(chunks(next, "1NVT").empty());
  EXPECT_TRUE(chunks(next, "1TYP").empty());
}

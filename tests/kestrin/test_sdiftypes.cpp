/*
 * Exercises the checks and storage of matrix types, frame types and name-value tables. The matrix
 * and frame tests build a valid object, feed it a table of bad inputs through one helper that
 * turns the thrown TypeError into its message, then read the object back to show that the rejects
 * left no trace. Both also copy the object and extend the original, to show that the copy is
 * independent. The name-value test takes one table through adding, replacing, lookup and printing.
 */
#include "test_kestrin_support.h"

using namespace Kestrin;

namespace {

// Returns the text of the TypeError that call throws, so that case tables can compare messages.
// The fallback text equals no expected message, so a call that does not throw shows up as a
// mismatch.
std::string TypeErrorMessage(std::function<void()> call) {
  try {
    call();
  } catch (TypeError const& e) {
    EXPECT_EQ(e.GetLevel(), eLevelError);
    EXPECT_EQ(e.GetFile(), nullptr);
    EXPECT_EQ(e.GetErrorNumber(), 0);
    EXPECT_EQ(e.GetSourceLine(), 0);
    return e.what();
  }
  return "no exception";
}

}  // namespace

TEST(MatrixType, AddColumnValidatesNames) {
  MatrixType t(ktest::Sig("1ABC"));
  t.AddColumn("freq");
  t.AddColumn("amp");
  t.AddColumn("freq");  // duplicates are allowed
  EXPECT_EQ(t.GetColumnNames(), (std::vector<std::string>{"freq", "amp", "freq"}));

  // The cases hold references to these two strings, so both must outlive the table.
  std::string const invalid = "Error in MatrixType::AddColumn:: invalid character in column_name";
  std::string const empty = "Error in MatrixType::AddColumn:: empty column";
  struct Case {
    char const* name;
    std::string const& message;
  } const cases[] = {
      {"a b", invalid}, {"a,b", invalid}, {";ab", invalid}, {"ab}", invalid},
      {"{", invalid},   {" ", invalid},   {"", empty},      {nullptr, empty},
  };
  for (Case const& c : cases)
    EXPECT_EQ(TypeErrorMessage([&] { t.AddColumn(c.name); }), c.message)
        << (c.name ? c.name : "null");
  EXPECT_EQ(t.GetNbColumns(), 3);

  MatrixType copy(t);
  t.AddColumn("extra");
  EXPECT_EQ(copy.GetNbColumns(), 3);
  // Indexes start at 0: 1 gives amp, and 3 is one past the end and throws.
  EXPECT_EQ(copy.GetColumnName(1), "amp");
  EXPECT_EQ(MatrixType().GetSignature(), 0u);
  EXPECT_THROW(copy.GetColumnName(3), TypeError);
}

TEST(FrameType, AddMatrixTypeChecksInOrderAndChangesNothingOnFailure) {
  MatrixType abc(ktest::Sig("1ABC"));
  abc.AddColumn("a");
  FrameType f(ktest::Sig("1FRM"));
  f.AddMatrixType(abc, "first");
  f.AddMatrixType(MatrixType(ktest::Sig("1DEF")), "first");  // names may repeat

  // Unlike abc, this type has no column: its rejection and the equal_mat result below show that
  // the signature alone decides identity.
  MatrixType sameSig(ktest::Sig("1ABC"));
  struct Case {
    MatrixType type;
    char const* name;
    std::string message;
  } const cases[] = {
      // The signature is tested before the name.
      {MatrixType(), "", "Error in FrameType::AddMatrixType::uninitialized matrix "},
      {MatrixType(ktest::Sig("1XYZ")), nullptr, "Error in FrameType::AddMatrixType:: empty column"},
      {MatrixType(ktest::Sig("1XYZ")), "", "Error in FrameType::AddMatrixType:: empty column"},
      {sameSig, "other", "Error in FrameType::AddMatrixType:: matrix type exists."},
      // An existing signature is reported before a bad name.
      {sameSig, "bad name", "Error in FrameType::AddMatrixType:: matrix type exists."},
      {MatrixType(ktest::Sig("1XYZ")), "x;y",
       "Error in FrameType::AddMatrixType:: invalid character in matrix_name"},
      {MatrixType(ktest::Sig("1XYZ")), "{x",
       "Error in FrameType::AddMatrixType:: invalid character in matrix_name"},
  };
  for (Case const& c : cases)
    EXPECT_EQ(TypeErrorMessage([&] { f.AddMatrixType(c.type, c.name); }), c.message);

  ASSERT_EQ(f.GetNbMatrixTypes(), 2);
  EXPECT_EQ(f.GetMatrixNames(), (std::vector<std::string>{"first", "first"}));
  EXPECT_EQ(f.GetMatrixType(0).GetColumnNames(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(f.GetMatrixType(1).GetSignature(), ktest::Sig("1DEF"));
  EXPECT_TRUE(FrameType::equal_mat()(abc, sameSig));
  EXPECT_FALSE(FrameType::equal_mat()(abc, MatrixType(ktest::Sig("1DEF"))));

  FrameType copy(f);
  f.AddMatrixType(MatrixType(ktest::Sig("1GHI")), "third");
  EXPECT_EQ(copy.GetNbMatrixTypes(), 2);
  EXPECT_EQ(FrameType().GetSignature(), 0u);
  EXPECT_THROW(copy.GetMatrixName(2), TypeError);
}

TEST(SDIFNameValueTable, PairsAreUniqueAndOrderedByName) {
  SDIFNameValueTable t;
  EXPECT_EQ(t.GetStreamID(), 4294967293u);
  // The result is the number of pairs after the call. Adding b again replaces its value, so the
  // count stays at 3.
  EXPECT_EQ(t.AddNameValue("b", "2"), 1);
  EXPECT_EQ(t.AddNameValue("a", "1"), 2);
  EXPECT_EQ(t.AddNameValue("ab", "x"), 3);
  EXPECT_EQ(t.AddNameValue("b", "3"), 3);
  EXPECT_EQ(t.AddNameValue("", ""), 4);
  EXPECT_EQ(t.GetNbNameValue(), 4);
  EXPECT_EQ(t.GetValue("b"), "3");
  EXPECT_EQ(t.GetValue("missing"), "UNKNOWN NAME");
  std::string out = "kept";
  EXPECT_FALSE(t.GetValue("missing", out));
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(t.GetValue("ab", out));
  EXPECT_EQ(out, "x");
  t.SetStreamID(7);
  EXPECT_EQ(t.GetStreamID(), 7u);

  testing::internal::CaptureStdout();
  t.PrintNameValueTable();
  t.PrintNameValue("a");
  t.PrintNameValue("zz");
  // The empty name sorts first, so the output opens with two bare tabs.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\t\t\na\t\t1\nab\t\tx\nb\t\t3\na\t\t1\nzz\t\tUNKNOWN NAME\n");
}

// The reader's commands through the host stand-in: argument checks with
// their identifiers, handles, the registry, help, version and unloading.
#include "mex_read_support.h"

#include <cmath>

#include <unistd.h>

using namespace mextest;

namespace {

// Runs a table of bad calls against a reader that has one good file open. Each call must fail with
// the identifier and the message part of its row, and the read at the end shows that h still
// delivers both frames.
TEST_F(ReadTest, ArgumentErrorsNameTheProblemAndCarryAnIdentifier) {
  std::string const file = path("args.sdif");
  writeFile(file, sequence(2));
  // Opened before the table is built because the rows copy this handle; the handle cases then fail
  // for their own argument and not because no file is open.
  uint64_t const h = ropen(file);
  std::string const notSdif = path("text.txt");
  // These are 17 bytes, more than the 16 that a file without tables takes, so the refusal rests on
  // the content and not on a short file.
  putFile(notSdif, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n', 'x', 'y', 'z', 'w', '1'});
  struct Case {
    char const* what;
    // The number of outputs the call asks for; the nargout cases differ from good calls in this
    // number alone.
    int nlhs;
    std::vector<V> args;
    // The last part of the identifier, which the loop puts behind the module name: "nargin"
    // becomes "Morvel_read_handler:nargin".
    char const* id;
    char const* text;  // part of the message
  };
  std::vector<Case> const cases = {
      {"no argument", 0, {}, "nargin", "no command"},
      {"numeric command", 0, {num(1)}, "command", "has to be a command text"},
      {"unknown command", 0, {str("reed")}, "command", "unknown command \"reed\""},
      {"prefix of a command", 0, {str("rea")}, "command", "unknown command"},
      {"command in capitals", 0, {str("READ")}, "command", "unknown command"},
      {"open without name", 1, {str("open")}, "nargin", "h = Morvel_read_handler('open', name)"},
      {"open with two names", 1, {str("open"), str(file), str(file)}, "nargin", "2 arguments"},
      {"open with a number", 1, {str("open"), num(3)}, "filename", "argument 1 has to be a text"},
      {"open with two outputs", 2, {str("open"), str(file)}, "nargout", "2 outputs"},
      {"open of a missing file", 1, {str("open"), str(path("missing.sdif"))}, "open", "No such file or directory"},
      {"open of a directory", 1, {str("open"), str(TEST_BINARY_DIR)}, "open", "is a directory"},
      {"open of a text file", 1, {str("open"), str(notSdif)}, "open", "not an SDIF file"},
      {"open of standard input", 1, {str("open"), str("-")}, "filename", "standard stream"},
      {"open of an empty name", 1, {str("open"), str("")}, "filename", "the name is empty"},
      {"open of a device", 1, {str("open"), str("/dev/null")}, "open", "not a regular file"},
      {"read with a double handle", 1, {str("read"), num(static_cast<double>(h))}, "handle", "file handle"},
      {"read with two handles", 1, {str("read"), numeric<uint64_t>(mxUINT64_CLASS, {1, 2}, {h, h})}, "handle", "file handle"},
      {"read with an unknown handle", 1, {str("read"), handleOf(h + 1000)}, "handle", "not that of an open file"},
      {"read with a negative count", 1, {str("read"), handleOf(h), num(-1)}, "argument", "whole number"},
      {"read with a fractional count", 1, {str("read"), handleOf(h), num(1.5)}, "argument", "whole number"},
      {"read with a text count", 1, {str("read"), handleOf(h), str("2")}, "argument", "whole number"},
      {"seek without time", 1, {str("seek"), handleOf(h)}, "nargin", "t = Morvel_read_handler('seek', h, time)"},
      {"seek to NaN", 1, {str("seek"), handleOf(h), num(NAN)}, "argument", "real number"},
      {"seek to a complex time", 1, {str("seek"), handleOf(h), complexNum(1)}, "argument", "real number"},
      {"columns of a 3-character text", 1, {str("columns"), handleOf(h), str("1TR")}, "argument", "matrix signature"},
      {"columns of a blank", 1, {str("columns"), handleOf(h), str("1T C")}, "argument", "matrix signature"},
      {"rewind with an output", 1, {str("rewind"), handleOf(h)}, "nargout", "1 outputs"},
      {"load with three outputs", 3, {str("load"), str(file)}, "nargout", "3 outputs"},
      {"close with a text", 1, {str("close"), str("x")}, "handle", "file handle"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    RResult const r = rcall(c.nlhs, c.args);
    // A call that succeeds by mistake ends the whole test here, since the checks below need an
    // error to look at.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.id, std::string("Morvel_read_handler:") + c.id);
    // Searching backwards from position 0 can match at the very start only, so 0 means that the
    // message begins with this prefix.
    EXPECT_EQ(r.error.rfind("Morvel_read_handler :: ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.text), std::string::npos) << r.error;
  }
  // The file errors name the file.
  EXPECT_NE(rcall(1, {str("open"), str(notSdif)}).error.find(notSdif), std::string::npos);
  // Nothing of it disturbed the open file.
  EXPECT_EQ(mxGetNumberOfElements(rread(h).get()), 2u);
}

TEST_F(ReadTest, HandlesAreOnlyComparedAndNeverReused) {
  std::string const file = path("handles.sdif");
  writeFile(file, sequence(3));
  uint64_t const a = ropen(file);
  uint64_t const b = ropen(file);
  EXPECT_NE(a, b);
  // The bound is 4294967296. A handle above it loses its upper bits in int32 or uint32, and the
  // loop further down relies on that.
  EXPECT_GT(a, uint64_t(1) << 32);  // no 32-bit class can hold a handle
  // Two handles of one file read on their own.
  EXPECT_EQ(mxGetNumberOfElements(rread(a, 2).get()), 2u);
  EXPECT_EQ(mxGetNumberOfElements(rread(b).get()), 3u);
  // Three frames less the two read through a leave one; the full read through b in between must
  // not have moved a.
  EXPECT_EQ(mxGetNumberOfElements(rread(a).get()), 1u);
  EXPECT_EQ(rclose(a), 1.0);
  // Closing a handle twice is no error: the count of closed files is 1 the first time and 0 the
  // second. Reading from a closed handle does raise an error, as checked below.
  EXPECT_EQ(rclose(a), 0.0);
  // A handle squeezed into 32 bits matches nothing; int64 holds it whole.
  for (mxClassID id : {mxINT32_CLASS, mxUINT32_CLASS}) {
    // The call itself has to succeed with a count of 0 and must leave b open, or the int64 close
    // after the loop would find nothing to close.
    RResult const r = rcall(1, {str("close"), handleOf(b, id)});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(*static_cast<uint32_t*>(mxGetData(r.get())), 0u) << id;
  }
  RResult const wide = rcall(1, {str("close"), handleOf(b, mxINT64_CLASS)});
  EXPECT_EQ(*static_cast<uint32_t*>(mxGetData(wide.get())), 1u);
  // a and b are both closed by now, so a registry that gave freed numbers out again would show it
  // here.
  uint64_t const c = ropen(file);
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  EXPECT_EQ(rread(a).id, "Morvel_read_handler:handle");
  // This closes every file of the reader without being given a handle, so c is unknown afterwards
  // and closing it counts 0.
  ASSERT_TRUE(rcall(0, {str("clear")}).ok());
  EXPECT_EQ(rread(c).id, "Morvel_read_handler:handle");
  EXPECT_EQ(rclose(c), 0.0);
  // Handles of the writer are no handles of the reader.
  uint64_t const w = open(path("written.sdif"));
  EXPECT_EQ(rread(w).id, "Morvel_read_handler:handle");
  // The writer still counts 1 for its own handle, so the reader's refusal did not close or disturb
  // it.
  EXPECT_EQ(close(w), 1.0);
}

// The reads take 0, 2, 1 and 2 frames, which add up to the five of the file; a read that moved too
// far or not far enough would upset a later count.
TEST_F(ReadTest, ReadCountsAndTheEnd) {
  std::string const file = path("counts.sdif");
  writeFile(file, sequence(5));
  uint64_t const h = ropen(file);
  // A count of zero is valid and must not move the position, or the last of the four reads would
  // come up short.
  EXPECT_EQ(mxGetN(rread(h, 0).get()), 0u);
  EXPECT_EQ(mxGetN(rread(h, 2).get()), 2u);
  EXPECT_EQ(mxGetN(rcall(1, {str("read"), handleOf(h), numeric<uint8_t>(mxUINT8_CLASS, {1, 1}, {1})}).get()), 1u);
  // Infinity passes as a count although 1.5 does not: it takes whatever is left, here two frames.
  EXPECT_EQ(mxGetN(rread(h, INFINITY).get()), 2u);
  // Reading at the end gives a 1 x 0 result without error or warning, so a caller can loop until
  // the result is empty.
  RResult const end = rread(h, 4);
  EXPECT_EQ(mxGetM(end.get()), 1u);
  EXPECT_EQ(mxGetN(end.get()), 0u);
  EXPECT_TRUE(end.warnings.empty());
  // A file of no frames.
  std::string const none = path("none.sdif");
  writeFile(none, structArray({"fsig", "stream", "time", "data"}, {}));
  RResult const r = load(none);
  ASSERT_TRUE(r.ok()) << r.error;
  // A file without frames still gives both outputs: no frame columns, and a header that is a
  // struct.
  EXPECT_EQ(mxGetN(r.get(0)), 0u);
  EXPECT_TRUE(mxIsStruct(r.get(1)));
  uint64_t const g = ropen(none);
  RResult const s = rcall(1, {str("seek"), handleOf(g), num(0)});
  ASSERT_TRUE(s.ok()) << s.error;
  // With no frame to find, the seek succeeds and returns an empty array in place of a time.
  EXPECT_EQ(mxGetNumberOfElements(s.get()), 0u);
  EXPECT_TRUE(rcall(0, {str("rewind"), handleOf(g)}).ok());
  EXPECT_EQ(mxGetM(field(rcall(1, {str("index"), handleOf(g)}).get(), 0, "time")), 0u);
}

TEST_F(ReadTest, HelpListsEveryCommandAndVersionPrintsBoth) {
  ASSERT_TRUE(rcall(0, {str("help")}).ok());
  // The text is copied because the printed output is cleared before the version call.
  std::string const help = mexstandin::printed();
  for (char const* c : {"'open', name", "'header', h", "'read', h[, n]", "'index', h", "'seek', h, time",
                        "'rewind', h", "'columns', h, msig", "'load', name", "'close', h", "'clear'", "'version'",
                        "'help'"})
    EXPECT_NE(help.find(c), std::string::npos) << c;
  mexstandin::resetOutput();
  ASSERT_TRUE(rcall(0, {str("version")}).ok());
  // The whole output is compared, so a change of either version number has to be made here as
  // well.
  EXPECT_EQ(mexstandin::printed(), "Morvel_read_handler: Version 1.1.0\nKestrin Version 1.4.11\n");
}

TEST_F(ReadTest, ACallFromAFunctionTheReadingCallsIsRefused) {
  // A large matrix makes the reader call the host for its array; a function
  // standing in for the one called tries to close every file and to read.
  std::vector<double> values(300 * 200, 1.5);
  // The matrix takes 300 * 200 * 8 = 480000 bytes, which is large enough for the reader to ask the
  // host for the array.
  V const frames = structArray({"fsig", "stream", "time", "data"},
                               {{codes("1BIG"), num(0), num(0),
                                 st({{"MD_BIGG", numeric<double>(mxDOUBLE_CLASS, {300, 200}, values)}})}});
  std::string const file = path("nested.sdif");
  writeFile(file, frames);
  uint64_t const h = ropen(file);
  std::vector<std::string> nestedIds;
  mexstandin::resetHostCalls();
  // The hook runs in the middle of the read below. It makes two nested calls, notes how each one
  // ends, and then fails itself, so a single read covers both the refusal and the recovery.
  mexstandin::setHostCallHook([&] {
    std::vector<std::vector<V>> const calls = {{str("read"), handleOf(h)}, {str("clear")}};
    for (std::vector<V> const& args : calls) {
      std::vector<mxArray*> in;
      // Each make() gives a new array that belongs to this loop; they are destroyed below whether
      // or not the call raised an error.
      for (V const& v : args) in.push_back(v.make());
      mxArray* out[1] = {nullptr};
      try {
        readhandler::mexFunctionBody(1, out, static_cast<int>(in.size()), const_cast<mxArray const**>(in.data()));
        // This entry appears if a nested call gets through, and then the comparison of the two
        // identifiers fails.
        nestedIds.push_back("<no error>");
      } catch (MexStandinError const&) {
        nestedIds.push_back(mexstandin::lastErrorId());
      }
      for (mxArray* a : in) mxDestroyArray(a);
      if (out[0] != nullptr) mxDestroyArray(out[0]);
    }
    // The outer read has to survive this error: it must still deliver the frame whole, as the
    // checks after it demand.
    mexErrMsgIdAndTxt("user:failed", "the user's function fails");
  });
  RResult const r = rread(h);
  mexstandin::resetHostCalls();
  ASSERT_TRUE(r.ok()) << r.error;
  // The clear is refused like the read; if it went through, it would close the file that the outer
  // call is still reading.
  EXPECT_EQ(nestedIds, (std::vector<std::string>{"Morvel_read_handler:busy", "Morvel_read_handler:busy"}));
  std::unique_ptr<mxArray, void (*)(mxArray*)> written(frames.make(), mxDestroyArray);
  std::string why;
  EXPECT_TRUE(sameArray(written.get(), r.get(), why)) << why;
  // The file stays open and at its end.
  EXPECT_EQ(mxGetN(rread(h).get()), 0u);
}

TEST_F(ReadTest, UnloadClosesTheFilesAndTheModuleStartsAgain) {
  std::string const file = path("unload.sdif");
  writeFile(file, sequence(2));
  uint64_t const h = ropen(file);
  ASSERT_GE(mexstandin::unload(), 1);
  EXPECT_EQ(rread(h).id, "Morvel_read_handler:handle");
  // Nothing is called between the unload and this open to set the module up, so the open has to do
  // that by itself.
  uint64_t const g = ropen(file);
  EXPECT_EQ(mxGetN(rread(g).get()), 2u);
  EXPECT_GE(mexstandin::atExitCount(), 1);
}

}  // namespace

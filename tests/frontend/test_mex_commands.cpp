// The commands of the module, driven through mexFunction with the host
// stand-in: argument checks, registry rules, handles, results and files.
#include "mex_test_support.h"
#include "SdifInternal.h"  // the library's per-thread key

#include <cstdio>
#include <fstream>

#include <fcntl.h>

using namespace mextest;

namespace {

// A frame with one matrix of one row and three doubles. Its size field comes to 16 bytes of frame
// header, 16 of matrix header and 3 * 8 = 24 of data, 56 in all, which the round-trip test checks;
// changing the row changes that sum.
V oneFrame() {
  return frame(codes("1TRC"), num(1), num(0.5), st({{"MD_1TRC", row({1, 2, 3})}}));
}

// One refused call: nlhs is the number of outputs requested, args the complete input list with the
// command first, and message the whole expected error text. The field what just labels a failure.
struct ArgCase {
  char const* what;
  int nlhs;
  std::vector<V> args;
  char const* message;
};

}  // namespace

TEST_F(MexTest, ArgumentErrorsEndTheCommandWithTheirMessage) {
  std::string const path = tempPath("args.sdif");
  // The file stays open through the whole table, so the "close" and "write" cases can pass a live
  // handle and fail on the argument under test instead of on an invalid file pointer.
  uint64_t const h = open(path);
  // With 1024 characters this is one longer than the longest name that "open" takes; the
  // 1023-character case is in CannotOpenMessageHoldsALongName.
  std::string const longName(1024, 'n');
  std::vector<ArgCase> const cases = {
      {"no input", 0, {}, "Morvel_write_handler ::Wrong number of input arguments (at least 1, at most 3 )"},
      {"four inputs", 0, {str("open"), str("x"), num(1), num(2)},
       "Morvel_write_handler ::Wrong number of input arguments (at least 1, at most 3 )"},
      {"numeric command", 0, {num(5)}, "Morvel_write_handler ::no command at first argument"},
      {"128-character command", 0, {str(std::string(128, 'a'))}, "Morvel_write_handler ::no command at first argument"},
      {"issdif without name", 1, {str("issdif")}, "Morvel_write_handler ::Wrong number of input arguments need filename"},
      {"issdif with number", 1, {str("issdif"), num(1)}, "Morvel_write_handler ::Wrong type of input argument: want char"},
      {"open without name", 1, {str("open")}, "Morvel_write_handler ::Wrong number of input arguments need filename"},
      {"open with two outputs", 2, {str("open"), str(path)}, "Morvel_write_handler ::Wrong number of output arguments (at most 1 )"},
      {"open with numeric name", 1, {str("open"), num(3)},
       "Morvel_write_handler :: Could not convert your 1 argument (filename) into string data."},
      {"open with 1024-character name", 1, {str("open"), str(longName)},
       "Morvel_write_handler :: Could not convert your 1 argument (filename) into string data."},
      {"close without handle", 1, {str("close")},
       "Morvel_write_handler :: Wrong number of input arguments, need to have filepointer"},
      {"close with two outputs", 2, {str("close"), handleOf(h)},
       "Morvel_write_handler :: Wrong number of output arguments (at most 1 )"},
      {"close with two handles", 1, {str("close"), numeric<uint64_t>(mxUINT64_CLASS, {1, 2}, {h, h})},
       "Morvel_write_handler :: argument should be scalar"},
      {"close with empty handle", 1, {str("close"), empty(mxUINT64_CLASS)}, "Morvel_write_handler :: argument should be scalar"},
      {"close with double handle", 1, {str("close"), handleOf(h, mxDOUBLE_CLASS)},
       "Morvel_write_handler :: can only handle argument types int32/int64/uint32/uint64. Cannot close file!"},
      {"write without data", 1, {str("write"), handleOf(h)},
       "Morvel_write_handler :: Wrong number of input arguments, need to have filepointer and data data write"},
      {"write with two outputs", 2, {str("write"), handleOf(h), oneFrame()},
       "Morvel_write_handler :: Wrong number of output arguments (at most 1)"},
      {"write with double handle", 1, {str("write"), handleOf(h, mxDOUBLE_CLASS), oneFrame()},
       "Morvel_write_handler :: Wcan only filepointer argument types int32/int64/uint32/uint64!"},
      {"write with unknown address", 1, {str("write"), handleOf(0x1234), oneFrame()}, "Morvel_write_handler :: Winvalid file pointer"},
      {"write with empty handle", 1, {str("write"), empty(mxINT64_CLASS), oneFrame()}, "Morvel_write_handler :: Winvalid file pointer"},
  };
  // The texts are compared whole, irregular spacing included, so a change to a message in the
  // module has to be repeated in the table.
  for (auto const& c : cases) {
    Result const r = call(c.nlhs, c.args);
    EXPECT_EQ(r.error, c.message) << c.what;
    // Every error carries an identifier of the module.
    EXPECT_EQ(r.id.rfind("Morvel_write_handler:", 0), 0u) << c.what;
    // The prefix test above would also pass for an identifier that ends at the colon; this one
    // demands at least one character after it.
    EXPECT_GT(r.id.size(), std::strlen("Morvel_write_handler:")) << c.what;
  }

  // None of these touched the open file.
  EXPECT_EQ(pList.size(), 1u);
  // The answer 1 shows that the handle was still open, so the refused "close" calls closed
  // nothing; the empty frame list then shows that the refused "write" calls left no frame.
  EXPECT_EQ(close(h), 1.0);
  EXPECT_TRUE(dataFrames(path).empty());
}

// Names that differ in case, are one letter short or long, or end in a blank must all be unknown.
// The empty string is still a string, so it gets this error and not the one for a missing command.
// The extra argument keeps "issdif" or "open", if matched by mistake, from merely complaining
// about a missing file name.
TEST_F(MexTest, CommandsMatchOnlyTheirWholeName) {
  for (char const* name : {"Open", "OPEN", "opens", "ope", "", "clear ", "issdi", "helpx", "Version"})
    EXPECT_EQ(call(0, {str(name), str("x")}).error, "Morvel_write_handler:: unknown command") << '"' << name << '"';
  EXPECT_TRUE(pList.empty());
}

TEST_F(MexTest, VersionAndHelpPrintTheirTexts) {
  // The two surplus numbers show that "version" ignores further arguments as long as the total
  // stays within three.
  ASSERT_TRUE(call(0, {str("version"), num(1), num(2)}).ok());
  EXPECT_EQ(mexstandin::printed(), "Morvel_write_handler: Version 1.1.0\nKestrin Version 1.4.11\n");
  // Printed text accumulates until it is reset; without this the comparison for "help" would also
  // see the output of "version".
  mexstandin::resetOutput();
  ASSERT_TRUE(call(0, {str("help")}).ok());
  EXPECT_EQ(mexstandin::printed(),
            "Morvel_write_handler: Version 1.1.0\n"
            "issdif    : check sdiffile\n"
            "open      : open file \n"
            "write      : read from file \n"
            "close     : close file\n"
            "clear     : close all files and release memory\n"
            "version   : display version number\n"
            "help      : this short help\n");
  EXPECT_STREQ(mexVersion(), "MATLAB R14 native");
}

// Follows two identical frames from the commands to the bytes on disk. The commands answer in
// different classes, which callers may depend on: "open" gives uint64, "write" double and "close"
// uint32.
TEST_F(MexTest, OpenWriteCloseProducesTheFile) {
  std::string const path = tempPath("roundtrip.sdif");
  Result opened = call(1, {str("open"), str(path)});
  ASSERT_TRUE(opened.ok()) << opened.error;
  ASSERT_TRUE(mxIsUint64(opened.out.get()));
  uint64_t const h = opened.handle();
  EXPECT_EQ(pList.size(), 1u);

  Result written = write(h, oneFrame());
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_TRUE(mxIsDouble(written.out.get()));
  EXPECT_EQ(written.scalar(), 1.0);
  // With nlhs 0 the frame must still be written; it is the second of the two counted below.
  EXPECT_TRUE(write(h, oneFrame(), 0).ok());  // no output requested

  Result closed = call(1, {str("close"), handleOf(h)});
  ASSERT_TRUE(mxIsUint32(closed.out.get()));
  EXPECT_EQ(closed.scalar(), 1.0);

  std::vector<uint8_t> const bytes = readFile(path);
  // Must stop the test here if the file is short, because the comparison below builds a range over
  // the first 16 bytes.
  ASSERT_GE(bytes.size(), 16u);
  std::vector<uint8_t> const general = {'S', 'D', 'I', 'F', 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 1};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), general);
  std::vector<Frame> frames = dataFrames(path);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].sig, "1TRC");
  EXPECT_EQ(frames[0].stream, 1u);
  EXPECT_EQ(frames[0].time, 0.5);
  EXPECT_EQ(frames[0].size, 16u + 16u + 24u);
  ASSERT_EQ(frames[0].matrices.size(), 1u);
  EXPECT_EQ(frames[0].matrices[0].sig, "1TRC");
  EXPECT_EQ(frames[0].matrices[0].type, 0x0008u);
  // Offset 16 skips two 8-byte doubles, so this reads the third column, 3.0, stored big-endian.
  EXPECT_EQ(beDouble(frames[0].matrices[0].data, 16), 3.0);
}

// The length of pList counts entities, open or closed, not open files. It therefore stays at 2
// when a file is closed and reopened, and drops to 0 only through "clear". Handles follow a
// different rule: a new one must differ from the earlier ones even where the entity behind it is
// the same.
TEST_F(MexTest, RegistryReusesClosedEntitiesAndClearInvalidatesHandles) {
  uint64_t const h1 = open(tempPath("reg1.sdif"));
  uint64_t const h2 = open(tempPath("reg2.sdif"));
  EXPECT_NE(h1, h2);
  EXPECT_EQ(pList.size(), 2u);
  EXPECT_TRUE(CheckList(pList[1]));
  EXPECT_FALSE(CheckList(nullptr));

  EXPECT_EQ(close(h1), 1.0);
  // A second "close" is no error but answers 0, whereas "write" on the same stale handle is an
  // error.
  EXPECT_EQ(close(h1), 0.0);
  EXPECT_EQ(write(h1, oneFrame()).error, "Morvel_write_handler :: Winvalid file pointer");
  EXPECT_TRUE(call(0, {str("close"), handleOf(h1)}).ok());

  // The closed entity is reused under a new handle; the old handle never
  // reaches the new file.
  std::string const third = tempPath("reg3.sdif");
  uint64_t const h3 = open(third);
  EXPECT_EQ(pList.size(), 2u);
  EXPECT_NE(h3, h1);
  EXPECT_NE(h3, h2);
  EXPECT_EQ(write(h1, oneFrame()).error, "Morvel_write_handler :: Winvalid file pointer");
  // The order matters: the stale handle is closed first and answers 0, then h3 answers 1. Had h1
  // reached the reused entity, h3 would already be closed here.
  EXPECT_EQ(close(h1), 0.0);
  EXPECT_EQ(close(h3), 1.0);
  EXPECT_TRUE(dataFrames(third).empty());

  ASSERT_TRUE(call(0, {str("clear"), num(1), num(2)}).ok());
  EXPECT_TRUE(pList.empty());
  // h2 was never closed explicitly, so the 0 shows that "clear" closed it and made its handle
  // invalid.
  EXPECT_EQ(close(h2), 0.0);
  EXPECT_EQ(write(h1, oneFrame()).error, "Morvel_write_handler :: Winvalid file pointer");
  uint64_t const h4 = open(tempPath("reg4.sdif"));
  EXPECT_EQ(pList.size(), 1u);
  // The list was emptied, so h4 belongs to a first entity again, yet its handle may not repeat one
  // given out before "clear"; otherwise an old handle kept by a script would reach the new file.
  for (uint64_t earlier : {h1, h2, h3}) EXPECT_NE(h4, earlier);
}

TEST_F(MexTest, ReopeningAFileStillOpenClosesTheEarlierHandleFirst) {
  // Reproduction: the first handle is dropped with buffered frames, the
  // same file is opened again under another spelling of its name.
  std::string const path = tempPath("reopen.sdif");
  uint64_t const first = open(path);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(write(first, oneFrame()).ok());
  // The extra "/./" names the same file with different text, so comparing the two names as strings
  // would not find the file already open.
  std::string const respelled = std::string(TEST_BINARY_DIR) + "/./mex_reopen.sdif";
  uint64_t const second = open(respelled);
  ASSERT_EQ(mexstandin::warnings().size(), 1u);
  EXPECT_EQ(mexstandin::warningIds()[0], "Morvel_write_handler:reopened");
  EXPECT_NE(mexstandin::warnings()[0].find(respelled), std::string::npos) << mexstandin::warnings()[0];
  EXPECT_EQ(write(first, oneFrame()).error, "Morvel_write_handler :: Winvalid file pointer");
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(write(second, oneFrame()).ok());
  EXPECT_EQ(close(second), 1.0);
  ASSERT_TRUE(call(0, {str("clear")}).ok());
  // The count is 200 and not 210: the ten frames of the first handle are gone because it was
  // closed before the second open started the file afresh. If it had stayed open, "clear" could
  // still have flushed its buffer into the new content.
  EXPECT_EQ(dataFrames(path).size(), 200u);

  // Other files are left alone.
  uint64_t const a = open(tempPath("reopen_a.sdif"));
  // Drops the warning recorded above, which would otherwise make the check for no warnings fail.
  mexstandin::resetOutput();
  uint64_t const b = open(tempPath("reopen_b.sdif"));
  EXPECT_TRUE(mexstandin::warnings().empty());
  EXPECT_EQ(close(a), 1.0);
  EXPECT_EQ(close(b), 1.0);
}

TEST_F(MexTest, NamesThatAreNoFilesAreRefused) {
  for (char const* name : {"", "-", "stdin", "stdout", "stderr", "take::1TRC.sdif", "x.sdif::#1"}) {
    Result r = call(1, {str("open"), str(name)});
    // The name is framed by blanks only when there is one: "-" gives " - : ", while the empty name
    // gives " : " with a single blank before the colon.
    std::string const start = *name ? std::string(" ") + name + " : " : std::string(" : ");
    EXPECT_EQ(r.error.rfind("Morvel_write_handler :: Cannot open file" + start, 0), 0u)
        << name << ": " << r.error;
    EXPECT_EQ(r.id, "Morvel_write_handler:filename") << name;
  }
  EXPECT_TRUE(pList.empty());
  // A name cut at its "::" would have created a file called "take" in the working directory.
  std::ifstream take(std::string("take"));
  EXPECT_FALSE(take.good());
}

TEST_F(MexTest, HandleClassesAndUnknownAddresses) {
  uint64_t const h = open(tempPath("classes.sdif"));
  EXPECT_EQ(write(h, oneFrame()).scalar(), 1.0);
  Result r64 = call(1, {str("write"), handleOf(h, mxINT64_CLASS), oneFrame()});
  EXPECT_EQ(r64.scalar(), 1.0) << r64.error;

  // A 32-bit handle cannot hold a 64-bit address: the ordinary invalid
  // handle results, nothing touched.
  if (h > 0xFFFFFFFFull) {
    for (mxClassID id : {mxINT32_CLASS, mxUINT32_CLASS}) {
      EXPECT_EQ(call(1, {str("write"), handleOf(h, id), oneFrame()}).error, "Morvel_write_handler :: Winvalid file pointer");
      EXPECT_EQ(call(1, {str("close"), handleOf(h, id)}).scalar(), 0.0);
    }
  }
  // Addresses near a registered one are never taken for it.
  for (uint64_t other : {h + 8, h - 8, uint64_t(0), ~uint64_t(0)}) {
    EXPECT_EQ(write(other, oneFrame()).error, "Morvel_write_handler :: Winvalid file pointer");
    EXPECT_EQ(close(other), 0.0);
  }
  // Besides accepting int64, the answer 1 shows that none of the "close" calls with foreign
  // addresses closed this file.
  EXPECT_EQ(call(1, {str("close"), handleOf(h, mxINT64_CLASS)}).scalar(), 1.0);
}

// Counts the descriptors below 4096 that are open in this process; F_GETFD fails on a closed one
// and changes nothing. Only the difference between two calls is meaningful, since the standard
// streams and the test runner's own files are included.
int openDescriptors() {
  int n = 0;
  for (int fd = 0; fd < 4096; ++fd)
    if (fcntl(fd, F_GETFD) != -1) ++n;
  return n;
}

TEST_F(MexTest, AFailedOpenLeavesNothingBehind) {
  // The two tables use different words, so the text found in the later file tells which "open"
  // supplied it.
  V const nvtA = st({{"NVT", cell(1, 2, {str("first"), str("one")})}});
  V const nvtB = st({{"NVT", cell(1, 2, {str("second"), str("two")})}});
  std::string const bad = tempPath("no_such_dir/x.sdif");
  Result failed = call(1, {str("open"), str(bad), nvtA});
  EXPECT_EQ(failed.error.rfind("Morvel_write_handler :: Cannot open file " + bad, 0), 0u) << failed.error;
  EXPECT_EQ(failed.id, "Morvel_write_handler:open");

  // The header data of the failed open reach no later file.
  std::string const good = tempPath("after_failed_open.sdif");
  uint64_t const h = open(good, nvtB, true);
  EXPECT_EQ(close(h), 1.0);
  std::vector<Frame> nvts = chunks(good, "1NVT");
  // Exactly one chunk is expected; a second would mean that the table of the failed open had been
  // carried over.
  ASSERT_EQ(nvts.size(), 1u);
  EXPECT_NE(nvts[0].text().find("second"), std::string::npos) << nvts[0].text();

  // A failure after the file was created: the frame type names a matrix
  // type nobody declared.  The file is removed and its descriptor closed.
  V const undeclared = st({{"TYP", st({{"FTD", st({{"fsig", codes("1ABC")},
                                                   {"msig", row({'1', 'X', 'Y', 'Z'})},
                                                   {"mname", cell(1, 1, {str("m")})}})}})}});
  std::string const created = tempPath("failed_after_create.sdif");
  // Removes what an earlier run may have left, so that the file's absence at the end is due to the
  // failed opens.
  std::remove(created.c_str());
  int const before = openDescriptors();
  // Repeating the failure makes a leak plain: one descriptor lost per attempt would raise the
  // count by 20.
  for (int i = 0; i < 20; ++i) {
    Result r = call(1, {str("open"), str(created), undeclared});
    ASSERT_EQ(r.error.rfind("Morvel_write_handler :: Cannot open file " + created, 0), 0u) << r.error;
  }
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_FALSE(std::ifstream(created).good());
  // A failed open may leave its entity in the list, but it has to be closed, so that a later
  // "open" can take it again.
  for (auto* entity : pList) EXPECT_FALSE(entity->IsOpen());
}

TEST_F(MexTest, CannotOpenMessageHoldsALongName) {
  std::string const dir = tempPath("missing_dir/");
  // Fills the name up to 1023 characters, the longest that "open" accepts, inside a directory that
  // does not exist. The message then has to hold far more than a short fixed text.
  std::string const name = dir + std::string(1023 - dir.size(), 'x');
  ASSERT_EQ(name.size(), 1023u);
  Result r = call(1, {str("open"), str(name)});
  EXPECT_EQ(r.error.rfind("Morvel_write_handler :: Cannot open file " + name, 0), 0u) << r.error.substr(0, 80);

  // With an exception of the object layer: the whole name, then its text.
  V const badType = st({{"TYP", st({{"MTD", st({{"msig", codes("1ABC")}, {"cname", cell(1, 0, {})}})}})}});
  r = call(1, {str("open"), str(name), badType});
  EXPECT_EQ(r.error, "Morvel_write_handler :: Cannot open file " + name +
                         "\nsystem message is :: Error in SDIFEntity::AddMatrixType::uninitialized matrixtype ");
}

TEST_F(MexTest, HeaderMustBeOneStructureAndIdsWarns) {
  std::string const path = tempPath("third.sdif");
  // An empty array and a structure without fields both count as no header data: "open" succeeds
  // and the closed file consists of the 16-byte general header alone.
  for (V header : {empty(), st({})}) {
    Result r = call(1, {str("open"), str(path), header});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(close(r.handle()), 1.0);
    EXPECT_EQ(readFile(path).size(), 16u);
  }
  EXPECT_TRUE(mexstandin::warnings().empty());
  // Anything else that is not a 1 x 1 structure is refused; the last case is an array of two, and
  // its size appears in the message.
  struct { V header; char const* says; } const refused[] = {
      {num(7), " : the header (argument 3) has to be a structure"},
      {cell(1, 1, {st({})}), " : the header (argument 3) has to be a structure"},
      {structArray({"NVT"}, {{empty()}, {empty()}}), " : the header (argument 3) has to be a single structure, not an array of 2"}};
  for (auto const& c : refused) {
    Result r = call(1, {str("open"), str(path), c.header});
    EXPECT_EQ(r.error, "Morvel_write_handler :: Cannot open file " + path + c.says);
    EXPECT_EQ(r.id, "Morvel_write_handler:header");
  }

  // An empty IDS field passes silently. A filled one gives a warning, but the open still succeeds
  // and the file gets no 1IDS chunk.
  uint64_t h = open(path, st({{"IDS", empty()}}), true);
  EXPECT_TRUE(mexstandin::warnings().empty());
  close(h);
  h = open(path, st({{"IDS", str("1 : 1/MyStream")}}), true);
  ASSERT_EQ(mexstandin::warnings().size(), 1u);
  EXPECT_EQ(mexstandin::warnings()[0], "Morvel_write_handler :: Writing of IDS String not yet supported - skipped");
  EXPECT_EQ(mexstandin::warningIds()[0], "Morvel_write_handler:IDS");
  close(h);
  EXPECT_TRUE(chunks(path, "1IDS").empty());
}

TEST_F(MexTest, IssdifTellsSdifFilesFromOthers) {
  std::string const sdif = tempPath("is.sdif");
  // A file opened and closed without frames is enough, as its general header already identifies
  // it.
  close(open(sdif));
  std::string const text = tempPath("is.txt");
  // The first three letters agree with the SDIF signature and the fourth does not, so a check of
  // fewer than four bytes would be fooled; the two-byte file below is shorter than the signature
  // itself.
  std::ofstream(text) << "SDIG and more text";
  std::string const tiny = tempPath("tiny.bin");
  std::ofstream(tiny) << "SD";

  // A 1023-character name of the SDIF file, and the same with more after
  // it: a name too long for the module is not cut down to another name.
  std::string padded = std::string(TEST_BINARY_DIR) + "/";
  // Inserts slashes between directory and file name, which the system treats as one. With a prefix
  // of 30 characters and a file part of 11, 1023 - 30 - 11 = 982 slashes are added, and 30 + 982 +
  // 11 gives 1023. This relies on sdif beginning with the same prefix.
  padded += std::string(1023 - padded.size() - (sdif.size() - padded.size()), '/') + sdif.substr(padded.size());
  ASSERT_EQ(padded.size(), 1023u);

  // The last name has 1026 characters; cut to 1023 it would be the valid padded name and answer 1
  // instead of 0. Missing files and directories answer 0 without an error.
  struct { std::string name; double expected; } const cases[] = {
      {sdif, 1.0}, {text, 0.0}, {tiny, 0.0}, {tempPath("missing.sdif"), 0.0}, {TEST_BINARY_DIR, 0.0},
      {padded, 1.0}, {padded + "zzz", 0.0}};
  for (auto const& c : cases) {
    Result r = call(1, {str("issdif"), str(c.name)});
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_TRUE(mxIsDouble(r.out.get()));
    EXPECT_EQ(r.scalar(), c.expected) << c.name;
  }
  Result quiet = call(0, {str("issdif"), str(sdif)});
  EXPECT_TRUE(quiet.ok());
  // With no output requested the module must leave the result slot empty, not fill it with an
  // answer nobody takes.
  EXPECT_FALSE(quiet.out);
}

// The file is deliberately left open with a frame written, so that the clean-up run by unload has
// to close it; the frame found afterwards shows that it was flushed.
TEST_F(MexTest, UnloadClosesFilesAndStopsTheObjectLayer) {
  EXPECT_EQ(mexstandin::atExitCount(), 1);
  std::string const path = tempPath("unload.sdif");
  uint64_t const h = open(path);
  ASSERT_TRUE(write(h, oneFrame()).ok());
  EXPECT_EQ(mexstandin::unload(), 1);
  EXPECT_TRUE(pList.empty());
  EXPECT_EQ(pthread_getspecific(tGlobalsKey), nullptr);  // nothing left for the key's destructor
  EXPECT_EQ(dataFrames(path).size(), 1u);

  // The next call starts everything again and registers the clean-up once.
  EXPECT_EQ(close(h), 0.0);
  EXPECT_EQ(mexstandin::atExitCount(), 1);
  call(0, {str("version")});
  EXPECT_EQ(mexstandin::atExitCount(), 1);
}

TEST_F(MexTest, WriteFailureOnAFullDeviceIsAnErrorAndTheModuleGoesOn) {
  Result opened = call(1, {str("open"), str("/dev/full")});
  if (!opened.ok()) {
    EXPECT_EQ(opened.error.rfind("Morvel_write_handler :: Cannot open file /dev/full", 0), 0u) << opened.error;
  } else {
    // The failure shows once the stream's buffer is flushed: some frame of
    // an array of large frames.
    std::vector<std::vector<V>> elements(20, {codes("1TRC"), num(1), num(0), st({{"MD_1TRC", numeric<double>(mxDOUBLE_CLASS, {100, 1000}, {})}})});
    Result r = write(opened.handle(), structArray({"fsig", "stream", "time", "data"}, elements));
    EXPECT_EQ(r.error.rfind("Morvel_write_handler :: Cannot write frame ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find("\nsystem message is :: "), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("No space left on device"), std::string::npos) << r.error;
    EXPECT_EQ(r.id, "Morvel_write_handler:write");
    call(1, {str("close"), handleOf(opened.handle())});

    // Frames still in the stream's buffer fail at "close", with the reason.
    uint64_t const small = open("/dev/full");
    // One small frame fits in the buffer, so "write" reports success although the device can take
    // nothing.
    EXPECT_EQ(write(small, oneFrame()).scalar(), 1.0);
    Result closed = call(1, {str("close"), handleOf(small)});
    EXPECT_NE(closed.error.find("No space left on device"), std::string::npos) << closed.error;
    EXPECT_EQ(closed.id, "Morvel_write_handler:close");
  }
  // An ordinary file written after both failures shows that they left no error state behind in the
  // module.
  std::string const path = tempPath("after_full.sdif");
  uint64_t const h = open(path);
  EXPECT_EQ(write(h, oneFrame()).scalar(), 1.0);
  EXPECT_EQ(close(h), 1.0);
  EXPECT_EQ(dataFrames(path).size(), 1u);
}

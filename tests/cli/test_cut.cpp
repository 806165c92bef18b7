// sdif cut: the file written holds the input's header and exactly what the
// entity reads from the input under the selection; a cut that fails leaves
// the output as it was.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_test_support.h"
#include "cut.h"
#include "info.h"

using namespace clitest;
using sdifcli::Cut;
using sdifcli::SplitFileArg;

namespace {

// Names of the directory's entries that begin with prefix.
std::vector<std::string> Entries(std::string const& dir, std::string const& prefix) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    // A name shorter than the prefix doesn't match: compare clamps the length to what the name
    // has.
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path comes back.
std::string BaseName(std::string const& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

TEST(Cut, SelectedFramesMatricesRowsAndColumnsReadBack) {
  std::string const in = TempPath("in.sdif");
  WriteSdif(in, FullHeader(), MixedFrames(12));
  std::string const out = TempPath("out.sdif");
  // One selection for each kind of limit, then most of them together: # stream, : frame type, /
  // matrix type, @ times, _ rows, . columns. The empty one takes the whole file.
  for (std::string const selection :
       {"", "#2", ":1OTH", "@0.25-0.75", "/1DEF,1TXT", "_2-3", ".1,3", "#1:1FRM/1ABC@0.1-1_2.2-3"}) {
    Cut(SplitFileArg(in + "::" + selection), out, nullptr);
    // A matrix selection can leave frames with no matrices, so the direct read is told when there
    // is one. The search is in the selection alone, as a path has slashes of its own.
    bool const matrices = selection.find('/') != std::string::npos;
    ExpectSameFrames(ReadFrames(out + "::"), ReadFrames(in + "::" + selection, matrices));
    // The header comes along whole.
    sdifcli::Info const a = sdifcli::GatherInfo(SplitFileArg(in));
    sdifcli::Info const b = sdifcli::GatherInfo(SplitFileArg(out));
    // The sizes are asserted, not just expected, because the loops below index both sides by one
    // count.
    ASSERT_EQ(b.tables.size(), a.tables.size()) << selection;
    for (size_t i = 0; i < a.tables.size(); ++i) {
      EXPECT_EQ(b.tables[i].stream, a.tables[i].stream) << selection;
      EXPECT_EQ(b.tables[i].pairs, a.tables[i].pairs) << selection;
    }
    ASSERT_EQ(b.matrixTypes.size(), a.matrixTypes.size());
    ASSERT_EQ(b.frameTypes.size(), a.frameTypes.size());
    ASSERT_EQ(b.streamIDs.size(), a.streamIDs.size());
    for (size_t i = 0; i < a.streamIDs.size(); ++i)
      EXPECT_EQ(b.streamIDs[i].treeWay, a.streamIDs[i].treeWay);
    // What info counts under the selection is what the cut holds.
    sdifcli::Info const counted = sdifcli::GatherInfo(SplitFileArg(in + "::" + selection));
    EXPECT_EQ(b.frames, counted.frames) << selection;
    ASSERT_EQ(b.streams.size(), counted.streams.size()) << selection;
    for (size_t i = 0; i < b.streams.size(); ++i)
      for (size_t k = 0; k < b.streams[i].matrices.size(); ++k) {
        EXPECT_EQ(b.streams[i].matrices[k].rowsMax, counted.streams[i].matrices[k].rowsMax);
        EXPECT_EQ(b.streams[i].matrices[k].columnsMin, counted.streams[i].matrices[k].columnsMin);
      }
  }
  // A work file left beside the output, named with a dot and then the output's name, would show up
  // here.
  EXPECT_TRUE(Entries(TEST_BINARY_DIR, "." + BaseName(out)).empty());

  // Names holding "::" are names, on both sides.
  std::string const odd = TempPath("a::b.sdif");
  Cut(SplitFileArg(in + "::#2"), odd, nullptr);
  Cut(SplitFileArg(odd + "::"), out, nullptr);
  ExpectSameFrames(ReadFrames(out + "::"), ReadFrames(in + "::#2"));
}

TEST(Cut, FailureLeavesTheOutputAsItWas) {
  std::string const in = TempPath("in.sdif");
  WriteSdif(in, FullHeader(), MixedFrames(12));
  std::vector<unsigned char> damaged = Bytes(in);
  // Keeps 40 bytes of the last frame: 8 of signature and size, 16 of time and stream, 16 of the
  // first matrix header. The frames before it stay whole, so the damage shows late in the reading.
  damaged.resize(FrameOffsets(damaged).back() + 40);
  std::string const broken = TempPath("broken.sdif");
  PutBytes(broken, damaged);
  std::string const out = TempPath("out.sdif");
  PutBytes(out, {'o', 'l', 'd'});
  // 0640 is neither the 0600 of mkstemp nor the 0644 usual for a new file, so a mode that wasn't
  // carried over would be noticed below.
  chmod(out.c_str(), 0640);

  // Three ways to fail: damaged data, a selection that doesn't parse, and no input at all.
  for (std::string const& source : {broken + "::#1", in + "::#1-3-5", TempPath("missing.sdif")})
    EXPECT_THROW(Cut(SplitFileArg(source), out, nullptr), sdifcli::Failure) << source;
  EXPECT_EQ(Bytes(out), (std::vector<unsigned char>{'o', 'l', 'd'}));
  EXPECT_TRUE(Entries(TEST_BINARY_DIR, "." + BaseName(out)).empty());

  // A cut that succeeds replaces the file and keeps its mode.
  Cut(SplitFileArg(in + "::#1"), out, nullptr);
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadFrames(out + "::").size(), ReadFrames(in + "::#1").size());
}

TEST(Cut, RefusesToWriteOverTheInputOrAnythingButAFile) {
  std::string const in = TempPath("in.sdif");
  WriteSdif(in, FullHeader(), MixedFrames(3));
  std::vector<unsigned char> const before = Bytes(in);
  std::string const link = TempPath("link.sdif");
  // link() fails when the name exists, so one left by an earlier run goes first.
  unlink(link.c_str());
  // The :: is needed because the local string hides the function. A hard link is the same file
  // under another name, so comparing paths wouldn't reveal it.
  ASSERT_EQ(::link(in.c_str(), link.c_str()), 0);
  for (std::string const& out : {in, link, std::string(TEST_BINARY_DIR), in + "/", std::string("/dev/null")})
    EXPECT_THROW(Cut(SplitFileArg(in + "::#1"), out, nullptr), sdifcli::Failure) << out;
  EXPECT_EQ(Bytes(in), before);
  // None of the directories is expected to exist, and the cut must fail rather than make them.
  std::string const missingDir = TempPath("no/such/dir/out.sdif");
  EXPECT_THROW(Cut(SplitFileArg(in), missingDir, nullptr), sdifcli::Failure);
}

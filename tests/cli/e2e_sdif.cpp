// End-to-end tests of the sdif executable: it runs on files written by the
// module (under its host stand-in), by the example program and by the
// object layer, and on damaged copies; exit statuses, messages, JSON
// fields, dump text and cut files read back with the entity.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "cli_test_support.h"
#if SDIF_E2E_WITH_MODULE
#include "mex_test_support.h"
#endif

using namespace clitest;
using Json = nlohmann::json;

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Quote(std::string const& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Slurp(std::string const& path) {
  std::vector<unsigned char> b = Bytes(path);
  return std::string(b.begin(), b.end());
}

// Runs the program with the arguments, standard output and error caught.
Outcome Sdif(std::vector<std::string> const& args) {
  std::string const out = TempPath("stdout");
  std::string const err = TempPath("stderr");
  std::string command = Quote(SDIF_EXE);
  for (std::string const& a : args) command += " " + Quote(a);
  command += " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
  int const raw = std::system(command.c_str());
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

Json InfoJson(std::string const& name) {
  Outcome const r = Sdif({"info", "--json", name});
  EXPECT_EQ(r.status, 0) << r.err;
  return Json::parse(r.out, nullptr, false);
}

bool StartsWith(std::string const& text, std::string const& head) {
  return text.compare(0, head.size(), head) == 0;
}

}  // namespace

TEST(Sdif, UsageErrorsHelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  std::vector<Case> const cases = {
      {{}, 2},
      {{"bogus"}, 2},
      {{"info"}, 2},
      {{"check", "a", "b"}, 2},
      {{"dump", "--rows", "x", "f"}, 2},
      {{"dump", "--frames", "-1", "f"}, 2},
      {{"cut", "in"}, 2},
      {{"check", "--nope", "f"}, 2},
  };
  for (Case const& c : cases) {
    Outcome const r = Sdif(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(StartsWith(r.err, "sdif: ")) << r.err;
    EXPECT_EQ(r.out, "");
  }
  for (std::vector<std::string> const& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"info", "--help"}, {"check", "--help"},
                                             {"dump", "--help"}, {"cut", "--help"}}) {
    Outcome const r = Sdif(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: sdif"), std::string::npos) << r.out;
  }
  Outcome const version = Sdif({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(StartsWith(version.out, "sdif 1.")) << version.out;
}

#if SDIF_E2E_WITH_EXAMPLE
TEST(Sdif, ExampleProgramFile) {
  std::string const path = TempPath("example.sdif");
  ASSERT_EQ(std::system((Quote(EXAMPLE_EXE) + " " + Quote(path) + " >/dev/null").c_str()), 0);
  Outcome const check = Sdif({"check", path});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, path + ": whole, 400 frames, " + std::to_string(Bytes(path).size()) + " bytes\n");

  Json const j = InfoJson(path);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["file"], path);
  EXPECT_EQ(j["selection"], nullptr);
  EXPECT_EQ(j["file_bytes"], Bytes(path).size());
  EXPECT_EQ(j["format_version"], 3);
  EXPECT_EQ(j["name_value_tables"][0]["pairs"]["Creator"], "example_write_frames");
  EXPECT_EQ(j["name_value_tables"][1]["stream"], 1);
  EXPECT_EQ(j["name_value_tables"][1]["pairs"]["HopSize"], "441");
  EXPECT_EQ(j["matrix_types"][0]["signature"], "XAMP");
  EXPECT_EQ(j["matrix_types"][0]["columns"], Json({"Energy", "Peak", "Partials"}));
  EXPECT_EQ(j["frame_types"][0]["components"][0], Json({{"matrix", "1TRC"}, {"name", "tracks"}}));
  EXPECT_EQ(j["stream_ids"], Json::array());
  ASSERT_EQ(j["streams"].size(), 1u);
  Json const& s = j["streams"][0];
  EXPECT_EQ(s["stream"], 1);
  EXPECT_EQ(s["frame_signature"], "XTRK");
  EXPECT_EQ(s["frames"], 400);
  EXPECT_EQ(s["first_time"], 0.0);
  EXPECT_EQ(s["last_time"], 399 * (441.0 / 44100.0));
  EXPECT_EQ(s["matrices"][0], Json({{"signature", "1TRC"},
                                    {"data_type", "float32"},
                                    {"count", 400},
                                    {"rows", {{"min", 3}, {"max", 12}}},
                                    {"columns", {{"min", 4}, {"max", 4}}}}));
  EXPECT_EQ(s["matrices"][1]["data_type"], "float64");
  EXPECT_EQ(j["totals"]["frames"], 400);
  EXPECT_EQ(j["totals"]["time_span"], 399 * (441.0 / 44100.0));
  EXPECT_EQ(j["complete"], true);
  EXPECT_FALSE(j.contains("problem"));
}
#endif

#if SDIF_E2E_WITH_MODULE
// Name-value pairs (creator, octave) and (tool, sdif), a matrix and a frame
// type, five frames of streams 0 and 1 with double, int16 and text data.
TEST(Sdif, ModuleFile) {
  using namespace mextest;
  std::string const path = TempPath("module.sdif");
  call(0, {str("clear")});
  V const header = st(
      {{"NVT", cell(2, 2, {str("creator"), str("tool"), str("octave"), str("sdif")})},
       {"TYP", st({{"MTD", structArray({"msig", "cname"}, {{codes("1ABC"), cell(1, 2, {str("f"), str("a")})}})},
                   {"FTD", structArray({"fsig", "msig", "mname"},
                                       {{codes("1FRA"), codes("1ABC"), cell(1, 1, {str("peaks")})}})}})}});
  Result const opened = call(1, {str("open"), str(path), header});
  ASSERT_TRUE(opened.ok()) << opened.error;
  std::vector<std::vector<V>> frames;
  for (int i = 0; i < 5; ++i)
    frames.push_back({codes("1FRA"), num(i % 2), num(0.25 * i),
                      st({{"MD_1ABC", numeric<double>(mxDOUBLE_CLASS, {3, 2}, {1, 2, 3, 4, 5, 6})},
                          {"MD_1INT", numeric<int16_t>(mxINT16_CLASS, {1, 2}, {-7, 7})},
                          {"MD_1TXT", str("note")}})});
  V const all = structArray({"fsig", "stream", "time", "data"}, frames);
  Result const written = call(1, {str("write"), handleOf(opened.handle()), all});
  ASSERT_TRUE(written.ok()) << written.error;
  ASSERT_TRUE(call(1, {str("close"), handleOf(opened.handle())}).ok());
  call(0, {str("clear")});  // the module keeps closed files until then

  EXPECT_EQ(Sdif({"check", path}).status, 0);
  Json const j = InfoJson(path);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["name_value_tables"][0]["pairs"], Json({{"creator", "octave"}, {"tool", "sdif"}}));
  EXPECT_EQ(j["matrix_types"][0], Json({{"signature", "1ABC"}, {"columns", {"f", "a"}}}));
  EXPECT_EQ(j["frame_types"][0]["components"], Json::parse(R"([{"matrix":"1ABC","name":"peaks"}])"));
  ASSERT_EQ(j["streams"].size(), 2u);
  EXPECT_EQ(j["streams"][0]["frames"], 3);
  EXPECT_EQ(j["streams"][1]["frames"], 2);
  EXPECT_EQ(j["streams"][1]["last_time"], 0.75);
  Json const& m = j["streams"][0]["matrices"];
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0]["data_type"], "float64");
  EXPECT_EQ(m[0]["rows"]["max"], 3);
  EXPECT_EQ(m[0]["columns"]["max"], 2);
  EXPECT_EQ(m[1]["data_type"], "int16");
  EXPECT_EQ(m[2]["data_type"], "text");

  Outcome const dump = Sdif({"dump", "--frames", "1", path + "::/1ABC,1TXT"});
  EXPECT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out,
            "frame 1FRA stream 0 time 0 matrices 2\n"
            "  matrix 1ABC float64 rows 3 columns 2: f a\n"
            "    1 4\n"
            "    2 5\n"
            "    3 6\n"
            "  matrix 1TXT text rows 4 columns 1\n"
            "    \"note\"\n");
}
#endif

TEST(Sdif, DamagedAndBadInputs) {
  std::string const path = TempPath("mixed.sdif");
  WriteSdif(path, FullHeader(), MixedFrames(8));
  std::vector<unsigned char> bytes = Bytes(path);
  std::vector<size_t> const offsets = FrameOffsets(bytes);
  size_t const last = offsets.back();
  bytes.resize(last + 30);
  std::string const cut = TempPath("cut.sdif");
  PutBytes(cut, bytes);

  std::string const problem =
      "sdif: " + cut + ": frame 8 (1OTH) at byte " + std::to_string(last) + ": file cut inside";
  Outcome const check = Sdif({"check", cut});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "");
  EXPECT_TRUE(StartsWith(check.err, problem)) << check.err;
  Outcome const quiet = Sdif({"check", "-q", cut});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out + quiet.err, "");

  Outcome const info = Sdif({"info", "--json", cut});
  EXPECT_EQ(info.status, 1);
  Json const j = Json::parse(info.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << info.out;
  EXPECT_EQ(j["complete"], false);
  EXPECT_EQ(j["totals"]["frames"], 7);
  EXPECT_EQ(j["problem"]["offset"], last);
  EXPECT_TRUE(StartsWith(info.err, problem)) << info.err;

  Outcome const dump = Sdif({"dump", cut});
  EXPECT_EQ(dump.status, 1);
  EXPECT_EQ(dump.out, Sdif({"dump", path + "::@0-0.65"}).out);
  EXPECT_TRUE(StartsWith(dump.err, problem)) << dump.err;

  // Inputs that are no SDIF file at all, for every subcommand.
  std::string const empty = TempPath("empty.sdif");
  PutBytes(empty, {});
  std::string const text = TempPath("text.sdif");
  PutBytes(text, {'h', 'e', 'l', 'l', 'o', '\n'});
  std::string const dir = TempPath("dir");
  mkdir(dir.c_str(), 0755);
  std::string const fifo = TempPath("fifo");
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct Bad {
    std::string name;
    std::string message;  // after "sdif: "
  };
  std::vector<Bad> const bad = {
      {empty, empty + ": general header: empty file"},
      {text, text + ": general header: not an SDIF file"},
      {dir, dir + ": is a directory"},
      {fifo, fifo + ": not a regular file"},
      {TempPath("missing.sdif"), TempPath("missing.sdif") + ": No such file or directory"},
  };
  std::string const out = TempPath("out.sdif");
  for (Bad const& b : bad)
    for (std::vector<std::string> const& args : std::vector<std::vector<std::string>>{
             {"info", b.name}, {"check", b.name}, {"dump", b.name}, {"cut", b.name, out}}) {
      Outcome const r = Sdif(args);
      EXPECT_EQ(r.status, 1) << args[0] << " " << b.name;
      EXPECT_TRUE(StartsWith(r.err, "sdif: " + b.message)) << args[0] << ": " << r.err;
    }
  for (std::string const command : {"info", "dump"}) {
    Outcome const r = Sdif({command, path + "::#1-3-5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(StartsWith(r.err, "sdif: " + path + ": bad selection '#1-3-5'")) << r.err;
  }
}

TEST(Sdif, CheckOfAWholeFile) {
  struct Case {
    int frames;
    char const* counted;
  };
  for (Case const& c : {Case{0, "0 frames"}, Case{1, "1 frame"}, Case{3, "3 frames"}}) {
    std::string const path = TempPath("whole.sdif");
    WriteSdif(path, FullHeader(), MixedFrames(c.frames));
    Outcome const r = Sdif({"check", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, path + ": whole, " + c.counted + ", " + std::to_string(Bytes(path).size()) +
                         " bytes\n");
  }
}

TEST(Sdif, CutReadsBackAndNeverLeavesAHalfFile) {
  std::string const in = TempPath("in.sdif");
  WriteSdif(in, FullHeader(), MixedFrames(16));
  std::string const out = TempPath("out.sdif");
  for (std::string const selection : {"#2", ":1OTH", "@0.35-1.05", "/1ABC_2.1,3"}) {
    Outcome const r = Sdif({"cut", in + "::" + selection, out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(Sdif({"check", "-q", out}).status, 0);
    ExpectSameFrames(ReadFrames(out + "::"),
                     ReadFrames(in + "::" + selection, selection.find('/') != std::string::npos));
  }

  std::vector<unsigned char> const kept = Bytes(out);
  std::vector<unsigned char> damaged = Bytes(in);
  damaged.resize(damaged.size() - 3);
  std::string const broken = TempPath("broken.sdif");
  PutBytes(broken, damaged);
  Outcome const failed = Sdif({"cut", broken + "::#1", out});
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(StartsWith(failed.err, "sdif: " + broken + ": frame 16")) << failed.err;
  EXPECT_EQ(Bytes(out), kept);

  Outcome const over = Sdif({"cut", in + "::#1", in});
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.err, "sdif: " + in + ": is the input file; refusing to write over it\n");
}

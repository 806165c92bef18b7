// The sdif program: looks into SDIF files and cuts them.
//
//   sdif info [--json] FILE[::selection]
//   sdif check [-q] FILE
//   sdif dump [--rows N] [--frames N] FILE[::selection]
//   sdif cut IN::selection OUT
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#include "check.h"
#include "common.h"
#include "cut.h"
#include "dump.h"
#include "info.h"
#include "kestrin.h"

using namespace sdifcli;

namespace {

// Flushes standard output first, so that what a command has already printed comes ahead of the
// message when both streams go to the same place. It returns the exit status, which lets callers
// end with return Report(...).
int Report(std::string const& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "sdif: %s\n", message.c_str());
  return kExitProblem;
}

// Runs a subcommand; every failure becomes one line on standard error.
template <class Body>
int Run(Body body) {
  // The order of the handlers matters: std::exception comes last because it would also take
  // std::bad_alloc, whose fixed message would then never be used.
  try {
    return body();
  } catch (Failure const& e) {
    return Report(e.what());
  } catch (Kestrin::SDIFException const& e) {
    return Report(LibraryMessage(e.what()));
  } catch (std::bad_alloc const&) {
    return Report("out of memory");
  } catch (std::exception const& e) {
    return Report(e.what());
  }
}

// A whole number from 0 up.
CLI::Validator Count() {
  // CLI11 takes an empty string from the function as success and any other text as the error to
  // show.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        int64_t value = 0;
        char const* end = text.data() + text.size();
        std::from_chars_result const r = std::from_chars(text.data(), end, value);
        // from_chars stops at the first character that does not fit, so "12x" is caught by r.ptr
        // not reaching the end. A number too large for int64_t sets r.ec, "+5" fails because a
        // plus sign is not accepted, and "-1" parses but is refused as negative.
        if (text.empty() || r.ec != std::errc() || r.ptr != end || value < 0)
          return "a whole number from 0 up is needed, not '" + text + "'";
        return std::string();
      },
      "N");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Shows what SDIF files hold, checks that they are whole, prints their frames "
               "and cuts out parts of them.\nA FILE may be followed by :: and a selection "
               "(#streams :frames /matrices .columns _rows @times).",
               "sdif"};
  app.set_version_flag("--version", "sdif " SDIF_CLI_VERSION " (SDIF format version 3)",
                       "Print the version and exit");
  // No subcommand at all is let through here, so that the check after parsing can answer with a
  // message naming the four.
  app.require_subcommand(0, 1);

  std::string infoFile;
  bool json = false;
  CLI::App* info = app.add_subcommand(
      "info", "Header (name-value tables, types, stream IDs), then frames and matrices per "
              "stream and frame signature, then totals");
  info->add_option("FILE", infoFile, "SDIF file, optionally followed by ::selection")->required();
  info->add_flag("--json", json, "Print one JSON document");

  std::string checkFile;
  bool quiet = false;
  CLI::App* check = app.add_subcommand(
      "check", "Walk every frame and matrix header; exit status 0 when the file is whole, 1 with "
               "the first problem otherwise");
  check->add_option("FILE", checkFile, "SDIF file")->required();
  check->add_flag("-q,--quiet", quiet, "Print nothing, only set the exit status");

  std::string dumpFile;
  // Stays -1 when the option is absent, which DumpOptions takes as no limit. Count refuses
  // negative numbers, so it cannot be typed, while 0 is a real limit.
  int64_t rows = -1;
  int64_t frames = -1;
  CLI::App* dump = app.add_subcommand("dump", "Print the selected frames as text");
  dump->add_option("FILE", dumpFile, "SDIF file, optionally followed by ::selection")->required();
  dump->add_option("--rows", rows, "Show at most N rows of each matrix")
      ->type_name("N")
      ->check(Count());
  dump->add_option("--frames", frames, "Show at most N frames (reading stops there)")
      ->type_name("N")
      ->check(Count());

  std::string cutIn;
  std::string cutOut;
  CLI::App* cut = app.add_subcommand(
      "cut", "Write a new file with the input's header and exactly the selected frames, "
             "matrices, rows and columns");
  cut->add_option("IN", cutIn, "SDIF file followed by ::selection")->required();
  cut->add_option("OUT", cutOut, "File to write (replaced only once it is written whole)")
      ->required();

  try {
    app.parse(argc, argv);
  } catch (CLI::ParseError const& e) {
    // CLI11 also throws for --help and --version, with the code for success; app.exit prints their
    // text. Everything else is a usage error with its own exit status.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    std::fprintf(stderr, "sdif: %s\nRun 'sdif --help' for usage.\n", e.what());
    return kExitUsage;
  }
  if (app.get_subcommands().empty()) {
    std::fprintf(stderr, "sdif: a subcommand is needed: info, check, dump or cut\n"
                         "Run 'sdif --help' for usage.\n");
    return kExitUsage;
  }

  // Comes after parsing, so help, version and usage errors return without starting the library and
  // need no KestrinEnd.
  StartLibrary();
  int status = kExitOk;
  // A subcommand converts to true when it was given on the command line, and at most one can have
  // been.
  if (*info) {
    status = Run([&] {
      Info const result = GatherInfo(SplitFileArg(infoFile));
      if (json)
        PrintInfoJson(result, stdout);
      else
        PrintInfoText(result, stdout);
      if (std::fflush(stdout) != 0) throw Failure("error writing the output");
      // The figures gathered before the problem are already printed and flushed at this point; the
      // problem goes to standard error and sets the exit status.
      if (!result.complete) return Report(result.file + ": " + result.problem);
      return kExitOk;
    });
  } else if (*check) {
    if (quiet) {
      // Does not go through Run, which would print a message. An exception gives the same status
      // as a file that is not whole.
      try {
        status = CheckFile(checkFile).whole ? kExitOk : kExitProblem;
      } catch (...) {
        status = kExitProblem;
      }
    } else {
      status = Run([&] {
        CheckResult const result = CheckFile(checkFile);
        if (!result.whole) return Report(checkFile + ": " + result.problem);
        std::printf("%s: whole, %llu %s, %llu bytes\n", checkFile.c_str(),
                    static_cast<unsigned long long>(result.frames),
                    result.frames == 1 ? "frame" : "frames",
                    static_cast<unsigned long long>(result.bytes));
        return kExitOk;
      });
    }
  } else if (*dump) {
    status = Run([&] {
      DumpOptions options;
      options.maxRows = rows;
      options.maxFrames = frames;
      Dump(SplitFileArg(dumpFile), options, stdout);
      return kExitOk;
    });
  } else if (*cut) {
    status = Run([&] {
      // The counts Cut returns are not used. Progress goes to standard error, so standard output
      // stays empty.
      Cut(SplitFileArg(cutIn), cutOut, stderr);
      return kExitOk;
    });
  }
  // Run and the quiet branch turn failures into a status, so control still arrives here to match
  // StartLibrary.
  Kestrin::KestrinEnd();
  return status;
}

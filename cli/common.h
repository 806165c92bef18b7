// Pieces shared by the subcommands of the sdif program: failures, file
// arguments with their selections, library start-up, the parsed selection
// used for header-only walks, and the texts of signatures, data types and
// numbers.
#ifndef SDIF_CLI_COMMON_H
#define SDIF_CLI_COMMON_H

#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sdif.h"

namespace sdifcli {

// Exit statuses of the program.
constexpr int kExitOk = 0;
constexpr int kExitProblem = 1;
constexpr int kExitUsage = 2;

// A failure reported as "sdif: <message>" with exit status 1.  Messages
// name the file they concern.
class Failure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Starts the library once per process with its own notices silenced: the
// program reports problems in its own words.
void StartLibrary();

// A command-line file argument: a path, optionally followed by "::" and a
// selection.  As the library does, the split is at the last "::", so a path
// that itself contains "::" is given with a trailing "::".
struct FileArg {
  std::string path;
  std::string selection;
  bool hasSelection = false;
};
FileArg SplitFileArg(std::string const& arg);

// The name under which the library opens a path: it reads "", "-",
// "stdin", "stdout" and "stderr" as standard streams, so those get "./".
std::string LibraryPath(std::string const& path);
// The library name of a file argument, selection included.
std::string LibraryName(FileArg const& arg);

// A regular file opened for reading.
class InputFile {
public:
  // Failure when the path cannot be opened or is no regular file.
  explicit InputFile(std::string const& path);
  ~InputFile();
  InputFile(InputFile const&) = delete;
  InputFile& operator=(InputFile const&) = delete;

  int Fd() const { return mFd; }
  uint64_t Size() const { return mSize; }
  dev_t Device() const { return mDevice; }
  ino_t Inode() const { return mInode; }
  std::string const& Path() const { return mPath; }

private:
  std::string mPath;
  int mFd;
  uint64_t mSize;
  dev_t mDevice;
  ino_t mInode;
};

// Failure with the library parser's reason when it refuses the selection
// text (the parser prints its reason; it is captured, not shown).
void CheckSelection(std::string const& text, std::string const& path);

// A selection parsed by the library, for tests on headers met by the
// program's own walk (the entity applies the same selection while reading).
class Selection {
public:
  // The text must have passed CheckSelection.
  explicit Selection(std::string const& text);
  ~Selection();
  Selection(Selection const&) = delete;
  Selection& operator=(Selection const&) = delete;

  bool FrameSelected(SdifSignature signature, uint32_t streamID, double time);
  bool MatrixSelected(SdifSignature signature) const;
  // Whether a matrix signature list restricts the matrices.
  bool HasMatrixList() const { return mMatrixList; }
  // Rows and columns of a matrix of that many that the selection keeps.
  uint32_t RowsKept(uint32_t rows) const { return Kept(mRowsUpTo, mRowDefault, rows); }
  uint32_t ColumnsKept(uint32_t cols) const { return Kept(mColsUpTo, mColDefault, cols); }
  // The number in the file (from 1) of the k-th column kept (from 1); 0
  // when fewer are kept.
  uint32_t KeptColumnNumber(uint32_t k) const;

private:
  // upTo[i]: selected numbers among 1..i, for i up to the mask's largest.
  static void Count(SdifSelectIntMaskT const* mask, std::vector<uint32_t>& upTo, bool& rest);
  static uint32_t Kept(std::vector<uint32_t> const& upTo, bool rest, uint32_t n);

  SdifSelectionT* mSel;
  std::vector<uint32_t> mRowsUpTo;
  std::vector<uint32_t> mColsUpTo;
  bool mRowDefault;
  bool mColDefault;
  bool mMatrixList;
};

// Frames of the selection as the subcommands deliver them: a frame that a
// matrix selection leaves without matrices is not delivered.
inline bool FrameDelivered(bool matrixList, uint32_t matricesKept) {
  return !matrixList || matricesKept != 0;
}

// Four printable characters as they are; anything else as hexadecimal.
std::string SignatureText(SdifSignature signature);
// A signature text of the type tables: characters up to the first NUL.
std::string TypeSignatureText(SdifSignature signature);
bool IsPrintableSignature(SdifSignature signature);
// "float32", "int16", "text", ...; "0x0108" for codes without a name.
std::string DataTypeName(uint32_t code);
// The shortest texts that read back to the same value.
std::string FormatDouble(double value);
std::string FormatFloat(float value);
// The last line of a library report ("--> ..."), without the report's head.
std::string LibraryMessage(char const* report);

}  // namespace sdifcli

#endif

// Opening an input file for the subcommands: the program's walk checks the
// structure, the entity of the object layer reads the header and the
// frames, and the two are kept in step so that the entity only ever reads a
// frame the walk has found whole.
#ifndef SDIF_CLI_READER_H
#define SDIF_CLI_READER_H

#include <memory>
#include <string>

#include "common.h"
#include "kestrin.h"
#include "walk.h"

namespace sdifcli {

// Opens the entity on a file whose header chunks the walk has passed; what
// the library finds wrong with them, or that its reading does not end where
// the walk's header chunks end (firstFramePos); empty when neither.
std::string LibraryHeaderProblem(Kestrin::SDIFEntity& entity, std::string const& libraryName,
                                 uint64_t firstFramePos);

// Starts the walk and opens the entity on the same file (with the
// selection when the name carries one).  Failure with the first problem
// found; the entity's header reading must end where the walk's header
// chunks end.
void OpenChecked(InputFile const& input, FileWalker& walker, Kestrin::SDIFEntity& entity,
                 std::string const& libraryName);

// The frames of a file as the selection delivers them, each read by the
// entity after the walk has checked it and the start of the one after it.
class FrameReader {
public:
  // Failure when the file cannot be opened, the selection is refused or the
  // header is damaged.
  explicit FrameReader(FileArg const& arg);

  // The next delivered frame; false at the end of the file.  Failure at the
  // first problem, after every frame before it has been delivered.
  bool Next(Kestrin::SDIFFrame& frame);

  Kestrin::SDIFEntity& Entity() { return mEntity; }
  InputFile const& Input() const { return mInput; }
  Selection const& GetSelection() const { return *mSelection; }
  // Bytes of the file behind the frames handled so far.
  uint64_t Position() const;
  uint64_t Size() const { return mInput.Size(); }
  // The frame number of the file (from 1) of the frame last delivered.
  uint64_t FrameNumber() const { return mLastNumber; }

private:
  [[noreturn]] void FailAt(FrameInfo const& frame, std::string const& what) const;

  InputFile mInput;
  std::unique_ptr<Selection> mSelection;
  FileWalker mWalker;
  Kestrin::SDIFEntity mEntity;
  FrameInfo mCurrent;  // the frame the entity reads
  FrameInfo mAhead;    // the one after it, already walked
  Problem mProblem;
  FileWalker::Status mStatus;
  uint64_t mLastNumber;
};

}  // namespace sdifcli

#endif

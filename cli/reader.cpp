#include "reader.h"

#include <utility>

namespace sdifcli {

using namespace Kestrin;

std::string LibraryHeaderProblem(SDIFEntity& entity, std::string const& libraryName,
                                 uint64_t firstFramePos) {
  try {
    if (!entity.OpenRead(libraryName.c_str())) return "the SDIF library cannot open the file";
  } catch (SDIFException const& e) {
    return "header chunks: " + LibraryMessage(e.what());
  }
  long const libraryEnd = entity.GetFirstFramePos();
  if (libraryEnd < 0 || static_cast<uint64_t>(libraryEnd) != firstFramePos)
    return "header chunks: their text ends at byte " + std::to_string(libraryEnd) +
           ", their sizes at byte " + std::to_string(firstFramePos);
  return std::string();
}

void OpenChecked(InputFile const& input, FileWalker& walker, SDIFEntity& entity,
                 std::string const& libraryName) {
  std::string const& path = input.Path();
  Problem problem;
  if (!walker.Start(problem)) throw Failure(path + ": " + problem.Describe());
  std::string const headerProblem =
      LibraryHeaderProblem(entity, libraryName, walker.FirstFramePos());
  if (headerProblem.empty()) return;
  // The library also reads the signature after the header chunks: bytes
  // there that form no frame are better told by the walk.
  FrameInfo first;
  if (walker.Next(first, problem) == FileWalker::kProblem &&
      problem.offset == walker.FirstFramePos())
    throw Failure(path + ": " + problem.Describe());
  throw Failure(path + ": " + headerProblem);
}

FrameReader::FrameReader(FileArg const& arg)
    : mInput(arg.path),
      mWalker(mInput.Fd(), mInput.Size(), mInput.Path()),
      mStatus(FileWalker::kEnd),
      mLastNumber(0) {
  if (arg.hasSelection) CheckSelection(arg.selection, arg.path);
  mSelection = std::make_unique<Selection>(arg.selection);
  OpenChecked(mInput, mWalker, mEntity, LibraryName(arg));
  mStatus = mWalker.Next(mAhead, mProblem);
}

uint64_t FrameReader::Position() const {
  return mStatus == FileWalker::kFrame ? mAhead.offset : mInput.Size();
}

void FrameReader::FailAt(FrameInfo const& frame, std::string const& what) const {
  Problem problem;
  problem.where = Problem::kFrame;
  problem.offset = frame.offset;
  problem.frame = frame.number;
  problem.signature = frame.signature;
  problem.what = what;
  throw Failure(mInput.Path() + ": " + problem.Describe());
}

bool FrameReader::Next(SDIFFrame& frame) {
  for (;;) {
    if (mStatus == FileWalker::kEnd) return false;
    if (mStatus == FileWalker::kProblem) throw Failure(mInput.Path() + ": " + mProblem.Describe());

    // The entity reads the signature after each frame, so the start of the
    // next frame is checked first.
    // Swapped, not copied: the matrix lists keep their storage.
    std::swap(mCurrent, mAhead);
    FrameInfo const& current = mCurrent;
    Problem nextProblem;
    FileWalker::Status const nextStatus = mWalker.Next(mAhead, nextProblem);
    bool const shortTail = nextStatus == FileWalker::kProblem &&
                           nextProblem.where == Problem::kAfterFrames &&
                           mInput.Size() - nextProblem.offset < 4;
    if (mEntity.IsEof()) FailAt(current, "the SDIF library found no frame here");
    try {
      mEntity.ReadNextFrame(frame);
    } catch (SDIFEof const& e) {
      // Fewer than 4 bytes after the frame: the frame itself was read whole,
      // only the signature after it could not be.
      if (!shortTail) FailAt(current, LibraryMessage(e.what()));
    } catch (SDIFException const& e) {
      FailAt(current, LibraryMessage(e.what()));
    }
    mStatus = nextStatus;
    mProblem = nextProblem;
    mLastNumber = current.number;
    if (!SdifFCurrFrameIsSelected(mEntity.GetFile())) continue;
    if (!FrameDelivered(mSelection->HasMatrixList(), frame.GetNbMatrix())) continue;
    return true;
  }
}

}  // namespace sdifcli

#include "check.h"

#include "common.h"
#include "kestrin.h"
#include "reader.h"
#include "walk.h"

namespace sdifcli {

CheckResult CheckFile(std::string const& path) {
  InputFile input(path);
  FileWalker walker(input.Fd(), input.Size(), input.Path());
  CheckResult result;
  result.bytes = input.Size();
  Problem problem;
  if (!walker.Start(problem)) {
    result.problem = problem.Describe();
    result.offset = problem.offset;
    return result;
  }

  // The header chunk texts must read as the library reads them, ending
  // where the chunk sizes say.
  std::string headerProblem;
  {
    Kestrin::SDIFEntity entity;
    headerProblem = LibraryHeaderProblem(entity, LibraryPath(path) + "::", walker.FirstFramePos());
  }

  FrameInfo frame;
  FileWalker::Status status;
  while ((status = walker.Next(frame, problem)) == FileWalker::kFrame) {
  }
  result.frames = walker.DataFrames();
  // The library also reads the first frame's signature: stray bytes there
  // are the walk's to tell.
  if (status == FileWalker::kProblem &&
      (headerProblem.empty() || problem.offset <= walker.FirstFramePos())) {
    result.problem = problem.Describe();
    result.offset = problem.offset;
  } else if (!headerProblem.empty()) {
    result.problem = headerProblem;
    result.offset = walker.HeaderChunks().empty() ? walker.FirstFramePos()
                                                  : walker.HeaderChunks().front().offset;
  } else {
    result.whole = true;
  }
  return result;
}

}  // namespace sdifcli

// Controls of the in-process host stand-in, for tests only.
#ifndef MEX_STANDIN_CONTROL_H
#define MEX_STANDIN_CONTROL_H

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mex.h"

// What mexErrMsgTxt throws: like the real host, an exception derived from
// std::runtime_error, so that a handler for std::exception inside the
// module would swallow it.
class MexStandinError : public std::runtime_error {
public:
  explicit MexStandinError(char const* text) : std::runtime_error(text ? text : "") {}
};

namespace mexstandin {

// Text printed by mexPrintf and warnings given by mexWarnMsgTxt since the
// last reset.
std::string const& printed();
std::vector<std::string> const& warnings();
// Identifiers of those warnings ("" for mexWarnMsgTxt), and the identifier
// of the last error raised ("" for mexErrMsgTxt).
std::vector<std::string> const& warningIds();
std::string const& lastErrorId();
void resetOutput();

// Runs and forgets the functions registered by mexAtExit, as the host does
// when it unloads the module; returns how many ran.
int unload();
// Number of functions currently registered with mexAtExit.
int atExitCount();

// Number of arrays alive (created and not destroyed).
long liveArrays();

// Marks an array as sparse (its data then count as not in full column
// order); for testing that the module refuses such arrays.
void setSparse(mxArray* a, bool sparse);

// Gives an array other dimensions without resizing its data, so that a
// test can claim sizes it never allocates (only for code paths that must
// refuse the array before reading its data).
void setDimsUnchecked(mxArray* a, std::vector<mwSize> dims);

// Host calls (mexCallMATLABWithTrap) answered since the last reset, and
// whether they fail (the host then returns an error array, as when it runs
// out of memory).
long hostCalls();
void setHostCallsFail(bool fail);
void resetHostCalls();
// A function run at the start of every host call, as a function of the
// user's path that stands in for the one called; an error it raises makes
// the host call fail.  Cleared by resetHostCalls.
void setHostCallHook(std::function<void()> hook);

}  // namespace mexstandin

#endif

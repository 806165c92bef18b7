// The entity's reading side: opening for reading, reading frames, the
// selections (the library file's own and the entity's directory-mode sets),
// the frame directory with its iterator, and the time search.
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <vector>

#include "sdifentity.h"
#include "internal/fileutil.h"

namespace Kestrin {

namespace {

char const kModule[] = "kestrin/sdifentity";

char const kFrameDirRefused[] = "ChangeSelection can not be called after EnableFrameDir";
char const kSeekErrorMsg[] =
    "Error in  SDIFEntity::FRIterator::GotoPos()!!!error while seeking  !!!";
char const kIteratorDirMsg[] =
    "Error in SDIFEntity::FRIterator:: !!! Iterator can only be used if frame directoy is "
    "enabled !!!";

typedef SelectionSet<unsigned int> USet;

// Seeks and checks that the stream stands where it was sent.
bool seekTo(SdifFileT* file, long pos) {
  if (pos < 0 || SdifFSetPos(file, pos) != 0) return false;
  return streamPos(file) == pos;
}

// Whether a value lies in a set read as a selection: a member, or above the
// largest member of an open-ended set.
bool covers(USet const& set, unsigned int value) {
  if (set.Contains(value)) return true;
  return set.mOpenEnd && !set.empty() && value > *set.rbegin();
}

// The values both sets select, open ends included: a value above the
// largest member of one open-ended set is selected by it.  The result is
// open-ended when both are.
void intersect(USet const& a, USet const& b, USet& result) {
  result.clear();
  for (unsigned int v : a)
    if (covers(b, v)) result.insert(v);
  for (unsigned int v : b)
    if (covers(a, v)) result.insert(v);
  result.mOpenEnd = a.mOpenEnd && b.mOpenEnd;
}

// Values of a library signature list, walked without moving its cursor.
template <class F>
void forEachSignature(SdifListT* list, F f) {
  SdifSelectVisitSignatures(
      list, [](SdifSignature s, void* user) { (*static_cast<F*>(user))(s); }, &f);
}

bool listEmpty(SdifListT* list) { return list == nullptr || SdifListIsEmpty(list); }

bool listHolds(SdifListT* list, SdifSignature value) {
  bool found = false;
  forEachSignature(list, [&](SdifSignature s) { found = found || s == value; });
  return found;
}

// The list of one part of the file's selection, none without a selection.
SdifListT* selectionList(SdifFileT* file, SdifSelectTokenE part) {
  return SdifSelectionList(SdifFSelection(file), part);
}

// Narrows a frame or matrix signature selection: in directory mode the
// directory set, else the library list.
bool restrictSignatures(SDIFEntity& entity, bool dirEnabled, USet& dir, SdifListT* list,
                        USet const& saved, USet const& current, USet const& set) {
  if (dirEnabled) {
    dir.Reset();
    if (current.mActive) {
      intersect(current, set, dir);
    } else {
      dir.insert(set.begin(), set.end());
      dir.mOpenEnd = set.mOpenEnd;
    }
    dir.mActive = true;
    return true;
  }
  if (list == nullptr) return false;
  if (listEmpty(list)) {
    if (!saved.empty()) return false;
    return entity.CreateSignatureSelection(list, set);
  }
  USet result;
  intersect(current, set, result);
  result.mActive = true;
  return entity.CreateSignatureSelection(list, result);
}

// Stream IDs of the "1NVT" chunks between the general header and the first
// frame, in file order, from the chunk headers.  The library gives the
// tables it reads a fixed stream ID; the chunks carry the real ones.  Read
// without moving the stream or touching its buffer; empty when the file
// cannot be read so.
std::vector<uint32_t> nvtChunkStreamIDs(SdifFileT* file, long firstFramePos) {
  std::vector<uint32_t> ids;
  if (file == nullptr || SdifFStream(file) == nullptr || !SdifFIsSeekable(file) ||
      firstFramePos <= SDIF_GENERAL_HEADER_SIZE)
    return ids;
  long pos = SDIF_GENERAL_HEADER_SIZE;
  SdifFrameHeaderT head;
  while (pos + SDIF_FRAME_HEADER_SIZE <= firstFramePos &&
         SdifFReadChunkHeaderAt(file, pos, &head)) {
    uint32_t const size = head.Size;
    if (head.Signature == SdifStringToSignature("1NVT")) ids.push_back(head.NumID);
    if (size < SdifSizeOfFrameHeader() ||
        size > static_cast<uint32_t>(firstFramePos - pos - SDIF_CHUNK_HEAD_SIZE))
      break;
    pos += SDIF_CHUNK_HEAD_SIZE + static_cast<long>(size);
  }
  return ids;
}

}  // namespace

// ---------------------------------------------------------------------------
// Directory entries

SDIFLocation::SDIFLocation()
    : mPos(0), mSignature(0), mSize(0), mNbMatrix(0), mStreamID(0), mTime(0.0),
      mMatrixSig{0, 0, 0} {}

SDIFLocation::SDIFLocation(unsigned int streamID, SdifSignature signature, double time,
                           unsigned int nbMatrix, long pos)
    : mPos(pos), mSignature(signature), mSize(0), mNbMatrix(nbMatrix), mStreamID(streamID),
      mTime(time), mMatrixSig{0, 0, 0} {
  if (nbMatrix > 3) mMoreMatrixSig.assign(nbMatrix - 3, 0);
}

void SDIFLocation::SetMSignature(unsigned int index, SdifSignature signature) {
  if (index >= mNbMatrix) {
    std::cerr << " SDIFLocation:: SetMSignature ind out of bounds " << index << std::endl;
    return;
  }
  if (index < 3)
    mMatrixSig[index] = signature;
  else if (index - 3 < mMoreMatrixSig.size())
    mMoreMatrixSig[index - 3] = signature;
}

SdifSignature SDIFLocation::GetMSignature(unsigned int index) const {
  if (index >= mNbMatrix) return 0;
  if (index < 3) return mMatrixSig[index];
  return index - 3 < mMoreMatrixSig.size() ? mMoreMatrixSig[index - 3] : 0;
}

void SDIFLocation::ToFrameHeader(SdifFrameHeaderT& header) const {
  header.Signature = mSignature;
  header.Size = static_cast<uint32_t>(mSize);
  header.NbMatrix = mNbMatrix;
  header.NumID = mStreamID;
  header.Time = mTime;
}

// ---------------------------------------------------------------------------
// Directory iterator

FRIterator<0>::FRIterator(SDIFEntity& entity)
    : mPos(entity.mFrameDir.end()), mEntity(&entity), mAtEnd(false), mBeforeBegin(false),
      mFrameHeld(false) {}

FRIterator<0>::FRIterator(SDIFEntity& entity, SDIFFrameDirPos pos)
    : mPos(pos), mEntity(&entity), mAtEnd(false), mBeforeBegin(false), mFrameHeld(false) {}

void FRIterator<0>::SetPos(SDIFFrameDirPos pos) {
  mPos = pos;
  mAtEnd = false;
  mBeforeBegin = false;
  mFrameHeld = false;
}

// The test agrees with the frame reader in directory mode: a frame is
// selected exactly when reading it delivers it.
bool FRIterator<0>::IsSelected() {
  if (!mEntity->mFrameDirEnabled)
    throw SDIFDirError(eLevelError, kIteratorDirMsg, nullptr, 0, nullptr, 0);
  if (mPos == mEntity->mFrameDir.end()) return false;
  SDIFLocation const& entry = *mPos;
  SdifFileT* const file = mEntity->mFile;
  if (file && SdifFSelection(file)) {
    SdifFrameHeaderT header;
    entry.ToFrameHeader(header);
    if (!SdifFrameIsSelected(&header, SdifFSelection(file))) return false;
  }
  if (!mEntity->mDirFrameSel.Passes(entry.mSignature)) return false;
  if (!mEntity->mDirStreamSel.Passes(entry.mStreamID)) return false;
  USet const& matrices =
      mEntity->mDirMatrixSel.mActive ? mEntity->mDirMatrixSel : mEntity->mOrigMatrixSel;
  if (!matrices.mActive) return true;
  for (uint32_t i = 0; i < entry.mNbMatrix; ++i)
    if (matrices.Contains(entry.GetMSignature(i))) return true;
  return false;
}

void FRIterator<0>::initIterator(bool forward) {
  SDIFEntity& e = *mEntity;
  if (!e.mFrameDirEnabled)
    throw SDIFDirError(eLevelError, kIteratorDirMsg, nullptr, 0, nullptr, 0);
  SDIFFrameDirPos const end = e.mFrameDir.end();
  mAtEnd = false;
  mBeforeBegin = false;
  mFrameHeld = false;
  if (forward) {
    for (; mPos != end; ++mPos)
      if (IsSelected()) return;
    // Past the known directory: read on.  The reader enters every frame it
    // meets, so each delivered frame has an entry (the last one read).
    while (!e.mEofSeen && !e.mEof && e.mFile != nullptr && e.mOpenMode == eModeRead) {
      // The stream stands at the end of the known directory exactly when the
      // next frame expected has no entry yet; otherwise go there first, so
      // that known frames are not read once more.
      if (e.mDirNextPos != end && !e.mFrameDir.empty() && SdifFIsSeekable(e.mFile)) {
        FRIterator<0> last(e, std::prev(end));
        last.GotoPos();
        e.mDirNextPos = last.mPos;
        SDIFFrame scratch;
        scratch.Read(e);
        if (e.mEof) break;
      }
      if (e.ReadNextSelectedFrame(mFrame) != 0 && e.mDirLastRead != end) {
        mPos = e.mDirLastRead;
        mFrameHeld = true;
        return;
      }
    }
    mPos = end;
    mAtEnd = true;
    return;
  }
  if (!e.mFrameDir.empty()) {
    if (mPos == end) mPos = std::prev(end);
    for (;;) {
      if (IsSelected()) return;
      if (mPos == e.mFrameDir.begin()) break;
      --mPos;
    }
  }
  mPos = end;
  mBeforeBegin = true;
}

void FRIterator<0>::GotoPos() {
  SDIFEntity& e = *mEntity;
  if (!e.mFrameDirEnabled)
    throw SDIFDirError(eLevelError, kIteratorDirMsg, nullptr, 0, nullptr, 0);
  if (mPos == e.mFrameDir.end()) return;
  SdifFileT* const file = e.mFile;
  if (file == nullptr || !SdifFIsSeekable(file) || !seekTo(file, mPos->mPos) ||
      e.mOpenMode != eModeRead)
    return;
  size_t bytes = 0;
  SdifFGetSignature(file, &bytes);
  if (bytes != 4) throw SDIFSeekError(eLevelError, kSeekErrorMsg, nullptr, 0, kModule, __LINE__);
  // The frame of the entry is the next one read.
  e.mEof = false;
  e.mDirNextPos = mPos;
}

FRIterator<0>& FRIterator<0>::operator++() {
  if (mBeforeBegin)
    mPos = mEntity->mFrameDir.begin();
  else if (mPos != mEntity->mFrameDir.end())
    ++mPos;
  initIterator(true);
  return *this;
}

FRIterator<0>& FRIterator<0>::operator--() {
  if (mBeforeBegin) return *this;
  if (mPos == mEntity->mFrameDir.begin()) {
    mPos = mEntity->mFrameDir.end();
    mBeforeBegin = true;
    mAtEnd = false;
    mFrameHeld = false;
    return *this;
  }
  --mPos;
  initIterator(false);
  return *this;
}

// ---------------------------------------------------------------------------
// Opening for reading

bool SDIFEntity::OpenRead(char const* filename) {
  ResetFrameDir();
  mOrigStreamSel.Reset();
  mOrigStreamSelValid = false;
  mOrigFrameSel.Reset();
  mOrigFrameSelValid = false;
  mOrigMatrixSel.Reset();
  mOrigMatrixSelValid = false;

  bool const result = ReOpenRead(filename);

  GetMatrixSelection(mOrigMatrixSel);
  mOrigMatrixSelValid = true;
  GetFrameSelection(mOrigFrameSel);
  mOrigFrameSelValid = true;
  GetStreamSelection(mOrigStreamSel);
  mOrigStreamSelValid = true;
  return result;
}

bool SDIFEntity::ReOpenRead(char const* filename) {
  Close();
  // A directory describes one file only; and header data kept for writing
  // does not belong to the file read.
  ResetFrameDir();
  mNVTList.clear();
  mTypeString.clear();

  mFile = SdifFOpen(filename, eModeRead);
  if (mFile == nullptr) return false;

  try {
    if (SdifFReadGeneralHeader(mFile) == 0) {
      Close();
      return false;
    }
    SdifFReadAllASCIIChunks(mFile);

    SdifStringT* text = SdifStringNew();
    if (text) {
      SdifFAllMatrixTypeToSdifString(mFile, text);
      SdifFAllFrameTypeToSdifString(mFile, text);
      mTypeString.assign(text->str ? text->str : "");
      SdifStringFree(text);
    }

    mEof = SdifFStream(mFile) == nullptr || std::feof(SdifFStream(mFile)) != 0;
    mEofSeen = mEof;
    mOpenMode = eModeRead;
    // The first frame's signature has been read, unless the file ended.
    long const pos = streamPos(mFile);
    mFirstFramePos = pos < 0 ? -1 : (mEof || pos < 4 ? pos : pos - 4);

    SdifNameValuesLT* const list = SdifFNameValueList(mFile);
    int const tables = SdifFNameValueNum(mFile);
    std::vector<uint32_t> const ids = nvtChunkStreamIDs(mFile, mFirstFramePos);
    bool const idsKnown = ids.size() == static_cast<size_t>(tables);
    for (int i = 1; list != nullptr && i <= tables; ++i) {
      SdifNameValueTableT* const table = SdifNameValuesLSetCurrNVT(list, static_cast<uint32_t>(i));
      if (table == nullptr) continue;
      AddNVT(TakeNVT(), idsKnown ? ids[static_cast<size_t>(i - 1)]
                                 : SdifNameValueTableGetStreamID(table));
    }

    SdifSelectionT* const sel = SdifFSelection(mFile);
    if (sel) {
      if (mOrigMatrixSelValid)
        CreateSignatureSelection(SdifSelectionList(sel, eSelMatrix), mOrigMatrixSel);
      if (mOrigFrameSelValid)
        CreateSignatureSelection(SdifSelectionList(sel, eSelFrame), mOrigFrameSel);
      if (mOrigStreamSelValid) CreateStreamSelection(sel, mOrigStreamSel);
    }
  } catch (...) {
    Close();
    throw;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Reading

int SDIFEntity::ReadNextFrame(SDIFFrame& frame) {
  if (mEof) throwEof("Error in SDIFEntity::ReadNextFrame -- Eof reached", mFile);
  return frame.Read(*this);
}

int SDIFEntity::ReadNextSelectedFrame(SDIFFrame& frame) {
  if (mEof) throwEof("Error in SDIFEntity::ReadNextFrame -- Eof reached", mFile);
  for (;;) {
    int const result = frame.Read(*this);
    if (result != 0) return result;
    if (mEof) return 0;
  }
}

bool SDIFEntity::Rewind() {
  if (mFile == nullptr || !SdifFIsSeekable(mFile)) return false;
  if (mFrameDirEnabled) {
    FRIterator<0> it(*this, mFrameDir.begin());
    it.initIterator(true);
    if (it.mPos == mFrameDir.end()) {
      // Nothing selected: stand at the end of the file, nothing left to read.
      mDirNextPos = mFrameDir.end();
      SdifFForgetPos(mFile);
      if (std::fseek(SdifFStream(mFile), 0, SEEK_END) != 0) return false;
      mEof = true;
      return true;
    }
    mDirNextPos = it.mPos;
    mEof = false;
    if (!seekTo(mFile, it.mPos->mPos)) return false;
    if (mOpenMode == eModeRead) {
      size_t bytes = 0;
      SdifFGetSignature(mFile, &bytes);
      if (bytes != 4)
        throw SDIFSeekError(eLevelError, kSeekErrorMsg, nullptr, 0, kModule, __LINE__);
    }
    return true;
  }
  if (!seekTo(mFile, mFirstFramePos)) return false;
  mEof = false;
  if (mOpenMode != eModeRead) return true;
  size_t bytes = 0;
  // A file without frames has nothing to read after the rewind either.
  if (SdifFGetSignature(mFile, &bytes) == eErrEof) mEof = true;
  return bytes > 0;
}

// ---------------------------------------------------------------------------
// Selections

bool SDIFEntity::GetMatrixSelection(USet& set) const {
  set.Reset();
  if (mFile == nullptr) return false;
  if (mFrameDirEnabled && mDirMatrixSel.mActive) {
    set.insert(mDirMatrixSel.begin(), mDirMatrixSel.end());
    set.mActive = true;
    return true;
  }
  forEachSignature(selectionList(mFile, eSelMatrix), [&](SdifSignature s) {
    set.insert(s);
    set.mActive = true;
  });
  set.erase(0u);
  return true;
}

bool SDIFEntity::GetFrameSelection(USet& set) const {
  set.Reset();
  if (mFile == nullptr) return false;
  if (mFrameDirEnabled && mDirFrameSel.mActive) {
    set.insert(mDirFrameSel.begin(), mDirFrameSel.end());
    set.mActive = true;
    return true;
  }
  forEachSignature(selectionList(mFile, eSelFrame), [&](SdifSignature s) {
    set.insert(s);
    set.mActive = true;
  });
  set.erase(0u);
  return true;
}

bool SDIFEntity::GetStreamSelection(USet& set) const {
  set.Reset();
  if (mFile == nullptr) return false;
  if (mFrameDirEnabled && mDirStreamSel.mActive) {
    set.insert(mDirStreamSel.begin(), mDirStreamSel.end());
    set.mActive = true;
    set.mOpenEnd = mDirStreamSel.mOpenEnd;
    return true;
  }
  SdifSelectIntMaskT const* const mask = SdifSelectionMask(SdifFSelection(mFile), eSelStream);
  if (mask == nullptr) return true;
  bool const rest = SdifSelectVisitIntMask(
                        mask,
                        [](uint32_t i, void* user) { static_cast<USet*>(user)->insert(i); },
                        &set) != 0;
  // A mask that selects no stream at all is an active, empty selection.
  set.mActive = !set.empty() || !rest;
  set.mOpenEnd = !set.empty() && rest;
  return true;
}

bool SDIFEntity::TestMatrixSelection(unsigned int value) const {
  if (mFile == nullptr) return false;
  if (mFrameDirEnabled && mDirMatrixSel.mActive) return covers(mDirMatrixSel, value);
  SdifListT* const list = selectionList(mFile, eSelMatrix);
  return listEmpty(list) || listHolds(list, value);
}

bool SDIFEntity::TestFrameSelection(unsigned int value) const {
  if (mFile == nullptr) return false;
  if (mFrameDirEnabled && mDirFrameSel.mActive) return covers(mDirFrameSel, value);
  SdifListT* const list = selectionList(mFile, eSelFrame);
  return listEmpty(list) || listHolds(list, value);
}

bool SDIFEntity::TestStreamSelection(unsigned int value) const {
  if (mFile == nullptr) return false;
  if (mFrameDirEnabled && mDirStreamSel.mActive) return covers(mDirStreamSel, value);
  return SdifSelectTestIntMask(SdifSelectionMask(SdifFSelection(mFile), eSelStream), value) != 0;
}

bool SDIFEntity::RestrictMatrixSelection(USet const& set) {
  if (mFile == nullptr) return false;
  if (!set.mActive) return true;
  USet current;
  GetMatrixSelection(current);
  return restrictSignatures(*this, mFrameDirEnabled, mDirMatrixSel,
                            selectionList(mFile, eSelMatrix),
                            mOrigMatrixSel, current, set);
}

bool SDIFEntity::RestrictFrameSelection(USet const& set) {
  if (mFile == nullptr) return false;
  if (!set.mActive) return true;
  USet current;
  GetFrameSelection(current);
  return restrictSignatures(*this, mFrameDirEnabled, mDirFrameSel,
                            selectionList(mFile, eSelFrame),
                            mOrigFrameSel, current, set);
}

bool SDIFEntity::RestrictStreamSelection(USet const& set) {
  if (mFile == nullptr) return false;
  if (!set.mActive) return true;
  USet current;
  GetStreamSelection(current);
  if (mFrameDirEnabled) {
    mDirStreamSel.Reset();
    if (current.mActive)
      intersect(current, set, mDirStreamSel);
    else {
      mDirStreamSel.insert(set.begin(), set.end());
      mDirStreamSel.mOpenEnd = set.mOpenEnd;
    }
    mDirStreamSel.mActive = true;
    return true;
  }
  SdifSelectionT* const sel = SdifFSelection(mFile);
  if (sel == nullptr) return false;
  if (!current.mActive) {
    if (!mOrigStreamSel.empty()) return false;
    return CreateStreamSelection(sel, set);
  }
  if (set.empty()) return CreateEmptyStreamSelection(sel);
  USet result;
  intersect(current, set, result);
  result.mActive = true;
  if (result.empty()) return CreateEmptyStreamSelection(sel);
  return CreateStreamSelection(sel, result);
}

bool SDIFEntity::ReestablishMatrixSelection() {
  if (mFile == nullptr) return false;
  if (mFrameDirEnabled) {
    mDirMatrixSel.Reset();
    return true;
  }
  if (SdifFSelection(mFile) == nullptr) return false;
  return CreateSignatureSelection(selectionList(mFile, eSelMatrix), mOrigMatrixSel);
}

bool SDIFEntity::ReestablishFrameSelection() {
  if (mFile == nullptr) return false;
  if (mFrameDirEnabled) {
    mDirFrameSel.Reset();
    return true;
  }
  if (SdifFSelection(mFile) == nullptr) return false;
  return CreateSignatureSelection(selectionList(mFile, eSelFrame), mOrigFrameSel);
}

bool SDIFEntity::ReestablishStreamSelection() {
  if (mFile == nullptr) return false;
  if (mFrameDirEnabled) {
    mDirStreamSel.Reset();
    return true;
  }
  if (SdifFSelection(mFile) == nullptr) return false;
  return CreateStreamSelection(SdifFSelection(mFile), mOrigStreamSel);
}

// An active empty set selects nothing: it is written as the value 0 alone,
// which no frame or matrix carries.
bool SDIFEntity::CreateSignatureSelection(SdifListT* list, USet const& set) {
  if (list == nullptr) return false;
  SdifMakeEmptyList(list);
  if (set.empty() && set.mActive) {
    SdifSelectAddSignature(list, 0);
    return true;
  }
  for (unsigned int value : set) SdifSelectAddSignature(list, value);
  return true;
}

// Streams above the largest number a mask can hold cannot be selected one by
// one; an active set holding one is refused and the selection left as it was.
bool SDIFEntity::CreateStreamSelection(SdifSelectionT* selection, USet const& set) {
  if (selection == nullptr) return false;
  if (set.mActive && !set.empty() && *set.rbegin() > SDIF_SELECT_MAX_INDEX) return false;
  // An inactive set empties the list and leaves the mask as it was.
  if (!set.mActive) {
    SdifMakeEmptyList(SdifSelectionList(selection, eSelStream));
    return true;
  }
  if (set.empty()) return CreateEmptyStreamSelection(selection);
  std::vector<uint32_t> const ids(set.begin(), set.end());
  SdifSelectionSetStreams(selection, ids.data(), ids.size(), set.mOpenEnd ? 1 : 0);
  return true;
}

bool SDIFEntity::CreateEmptyStreamSelection(SdifSelectionT* selection) {
  if (selection == nullptr) return false;
  if (SdifSelectionSetStreams(selection, nullptr, 0, 0) < 0)
    ThrowLibraryError(mFile, eErrAllocFail, "stream selection mask", kModule, __LINE__);
  return true;
}

bool SDIFEntity::ChangeSelection(std::string const& text) {
  if (mFile == nullptr) return false;
  if (mFrameDirEnabled)
    throw FrameDirError(eLevelError, kFrameDirRefused, mFile, 0, kModule, __LINE__);
  if (SdifFSelection(mFile)) SdifReplaceSelection(text.c_str(), SdifFSelection(mFile));
  return true;
}

bool SDIFEntity::MergeSelection(std::string const& text) {
  if (mFile == nullptr) return false;
  if (mFrameDirEnabled)
    throw FrameDirError(eLevelError, kFrameDirRefused, mFile, 0, kModule, __LINE__);
  if (SdifFSelection(mFile)) SdifParseSelection(SdifFSelection(mFile), text.c_str());
  return true;
}

bool SDIFEntity::ClearSelection(SelectionPartsE part) {
  if (mFile == nullptr) return false;
  if (mFrameDirEnabled)
    throw FrameDirError(eLevelError, kFrameDirRefused, mFile, 0, kModule, __LINE__);
  SdifSelectionT* const sel = SdifFSelection(mFile);
  if (sel == nullptr) return true;
  bool const all = part < ePartStream || part > ePartColumn;
  struct {
    SelectionPartsE part;
    SdifSelectTokenE token;
  } const parts[] = {{ePartStream, eSelStream}, {ePartFrame, eSelFrame}, {ePartMatrix, eSelMatrix},
                     {ePartTime, eSelTime},     {ePartRow, eSelRow},     {ePartColumn, eSelColumn}};
  for (auto const& p : parts)
    if (all || part == p.part) SdifSelectionClearPart(sel, p.token);
  return true;
}

// ---------------------------------------------------------------------------
// Frame directory

bool SDIFEntity::EnableFrameDir() {
  if (mOpenMode != eModeRead || mFile == nullptr) return false;
  if (mFrameDirEnabled) return true;
  // Directory positions need a stream that can tell and take positions.
  if (!SdifFIsSeekable(mFile)) return false;
  // Just after the first frame's signature; a file without frames stands
  // at its end.
  long const pos = streamPos(mFile);
  bool const atStart = mFirstFramePos >= 0 && (pos == mFirstFramePos + 4 ||
                                               (mEof && pos == mFirstFramePos));
  if (!atStart)
    throw FrameDirError(eLevelError, "EnabledFrameDir can only be called at the start of the file",
                        mFile, 0, kModule, __LINE__);
  mFrameDirEnabled = true;
  mDirNextPos = mFrameDir.end();
  mDirLastRead = mFrameDir.end();

  if (mOrigFrameSelValid) mOrigFrameSel.Reset();
  mOrigFrameSelValid = true;
  GetFrameSelection(mOrigFrameSel);
  if (mOrigMatrixSelValid) mOrigMatrixSel.Reset();
  mOrigMatrixSelValid = true;
  GetMatrixSelection(mOrigMatrixSel);
  if (mOrigStreamSelValid) mOrigStreamSel.Reset();
  mOrigStreamSelValid = true;
  GetStreamSelection(mOrigStreamSel);
  return true;
}

bool SDIFEntity::AddFramePos(unsigned int streamID, SdifSignature signature, double time,
                             unsigned int nbMatrix, long pos, SDIFFrameDirPos& entry) {
  SDIFFrameDirPos const end = mFrameDir.end();
  // The common case: a frame after every known one.
  if (mDirNextPos == end && (mFrameDir.empty() || pos > mFrameDir.back().mPos)) {
    entry = mFrameDir.emplace(end, streamID, signature, time, nbMatrix, pos);
    mDirNextPos = end;
    return true;
  }
  SDIFFrameDirPos it = mDirNextPos == end ? std::prev(end) : mDirNextPos;
  if (pos < it->mPos)
    while (it != mFrameDir.begin() && it->mPos > pos) --it;
  while (it != end && pos > it->mPos) ++it;
  if (it != end && it->mPos == pos) {
    entry = it;
    mDirNextPos = std::next(it);
    return false;
  }
  entry = mFrameDir.emplace(it, streamID, signature, time, nbMatrix, pos);
  mDirNextPos = it;
  return true;
}

int SDIFEntity::ReadNextSelectedFrame(SDIFFrame& frame, double time) {
  if (!mFrameDirEnabled)
    throw SDIFDirError(eLevelError,
                       "Error in SDIFEntity::ReadNextFrame(SDIFFrame& frame, SdifFloat8 time):: "
                       "!!! frame directoy not enabled  !!!",
                       nullptr, 0, nullptr, 0);
  // The directory outlives Close; a closed entity has nothing to read.
  if (mFile == nullptr) throwEof("Error in SDIFEntity::ReadNextSelectedFrame -- Eof reached", mFile);
  SDIFFrameDirPos const end = mFrameDir.end();
  bool forward;
  if (mDirLastRead == mFrameDir.begin())
    forward = true;
  else if (mDirLastRead != end)
    forward = mDirLastRead->mTime < time;
  else
    forward = mFrameDir.back().mTime < time;

  FRIterator<0> it(*this, mDirLastRead);
  if (forward) {
    if (mEof) throwEof("Error in SDIFEntity::ReadNextSelectedFrame -- Eof reached", mFile);
    it.initIterator(true);
  } else {
    // Back over the selected entries not earlier than time, then forward to
    // the first of them.
    it.initIterator(false);
    SDIFFrameDirPos candidate = end;
    while (!it.BeforeBegin() && it.mPos != end && !(it->mTime < time)) {
      candidate = it.mPos;
      --it;
    }
    if (candidate != end)
      it.SetPos(candidate);
    else
      ++it;
  }
  // Times that decrease: go on to the first selected frame not earlier.
  while (it.mPos != end && it->mTime < time) ++it;

  if (it.mPos == end) {
    frame.ClearData();
    mEof = true;
    return 0;
  }
  mEof = false;
  if (it.FrameHeld()) {
    frame = std::move(it.GetFrame());
  } else {
    mDirNextPos = it.mPos;
    it.GotoPos();
    SDIFFrame read;
    if (ReadNextSelectedFrame(read) == 0) {
      frame.ClearData();
      return 0;
    }
    frame = std::move(read);
  }
  return frame.GetSize();
}

void SDIFEntity::PrintFrameDir() const {
  std::cerr << "Init pos " << mFirstFramePos << "\n";
  for (SDIFLocation const& entry : mFrameDir) {
    std::cerr << "Pos " << entry.mPos << " sig " << signatureText(entry.mSignature) << " time "
              << entry.mTime << " stream id " << entry.mStreamID << "\n"
              << " Matrices: ";
    for (uint32_t i = 0; i < entry.mNbMatrix; ++i)
      std::cerr << " " << signatureText(entry.GetMSignature(i));
    std::cerr << "\n";
  }
}

}  // namespace Kestrin

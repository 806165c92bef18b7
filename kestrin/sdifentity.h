// The file entity: one SDIF file opened for writing or reading, the header
// data (name-value tables, type text) meant for the next write-opening,
// selections and the in-memory frame directory.
#ifndef KESTRIN_SDIFENTITY_H
#define KESTRIN_SDIFENTITY_H

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "sdif.h"
#include "sdifexception.h"
#include "sdif_frame.h"
#include "sdiftypes.h"

SDIF_VISIBILITY_PUSH
namespace Kestrin {

class SDIFEntity;

// An ordered set of values (signatures or stream IDs) with two flags: an
// inactive set restricts nothing; an open-ended set also selects every value
// above its largest member.
template <class T>
class SelectionSet : public std::set<T> {
public:
  SelectionSet() : mActive(false), mOpenEnd(false) {}

  bool IsActive() const { return mActive; }
  void SetActive(bool active) { mActive = active; }
  bool IsOpenEnd() const { return mOpenEnd; }
  void SetOpenEnd(bool openEnd) { mOpenEnd = openEnd; }

  // Empties the set and clears both flags.
  void Reset() {
    this->clear();
    mActive = false;
    mOpenEnd = false;
  }

  bool Contains(T const& value) const { return this->find(value) != this->end(); }

  // Whether a value passes the set used as a restriction: an inactive set
  // passes everything, an active empty set nothing.
  bool Passes(T const& value) const {
    if (!mActive) return true;
    if (Contains(value)) return true;
    return !this->empty() && mOpenEnd && value > *this->rbegin();
  }

  bool mActive;
  bool mOpenEnd;
};

// One entry of the frame directory.  mSignature to mTime follow the layout of
// the library's frame header.
class SDIFLocation {
public:
  SDIFLocation();
  SDIFLocation(unsigned int streamID, SdifSignature signature, double time,
               unsigned int nbMatrix, long pos);

  // Stores the signature of matrix index; an index not below mNbMatrix is
  // reported on the error stream and nothing is stored.
  void SetMSignature(unsigned int index, SdifSignature signature);
  // 0 for an index not below mNbMatrix or a signature not known yet.
  SdifSignature GetMSignature(unsigned int index) const;

  // The header fields as a library frame header (for the frame-selection
  // test).
  void ToFrameHeader(SdifFrameHeaderT& header) const;

  long mPos;
  SdifSignature mSignature;
  int32_t mSize;
  uint32_t mNbMatrix;
  uint32_t mStreamID;
  double mTime;
  SdifSignature mMatrixSig[3];
  std::vector<SdifSignature> mMoreMatrixSig;
};

typedef std::list<SDIFLocation> SDIFFrameDir;
typedef SDIFFrameDir::iterator SDIFFrameDirPos;

template <int N>
class FRIterator;

// Walks the frame directory over selected entries only; past the known
// entries it reads further frames from the file.
template <>
class FRIterator<0> {
public:
  // Starts at pos (the directory end when omitted) without moving.
  explicit FRIterator(SDIFEntity& entity);
  FRIterator(SDIFEntity& entity, SDIFFrameDirPos pos);

  // Whether the entry at the current position is selected.
  bool IsSelected();
  // Moves from the current position to the nearest selected entry, forward
  // or backward.
  void initIterator(bool forward);
  // Positions the file at the current entry so that it can be read.
  void GotoPos();

  // Next / previous selected entry.
  FRIterator& operator++();
  FRIterator& operator--();

  SDIFLocation& operator*() const { return *mPos; }
  SDIFLocation* operator->() const { return &*mPos; }

  SDIFFrameDirPos GetPos() const { return mPos; }
  void SetPos(SDIFFrameDirPos pos);
  bool AtEnd() const { return mAtEnd; }
  bool BeforeBegin() const { return mBeforeBegin; }
  // True when the iterator's frame holds the frame at the current position
  // (read while advancing past the known directory).
  bool FrameHeld() const { return mFrameHeld; }
  SDIFFrame& GetFrame() { return mFrame; }

  SDIFFrameDirPos mPos;
  SDIFEntity* mEntity;
  SDIFFrame mFrame;
  bool mAtEnd;
  bool mBeforeBegin;
  bool mFrameHeld;
};

typedef FRIterator<0> SDIFFrameDirIterator;

class SDIFEntity {
public:
  // Parts of the library selection that ClearSelection empties; any value
  // above ePartColumn clears all of them.
  enum SelectionPartsE : int {
    ePartStream = 0,
    ePartFrame = 1,
    ePartMatrix = 2,
    ePartTime = 3,
    ePartRow = 4,
    ePartColumn = 5,
    ePartAll = 6
  };

  SDIFEntity();
  ~SDIFEntity();
  SDIFEntity(SDIFEntity const&) = delete;
  SDIFEntity& operator=(SDIFEntity const&) = delete;

  // ---- lifecycle and frame writing ----

  // eModeWrite: OpenWrite; eModeRead: OpenRead; any other mode raises
  // SDIFBadMode.
  bool Open(char const* filename, SdifFileModeE mode);
  // Opens for writing and writes the whole header (general header, then the
  // name-value tables and type definitions held by the entity).
  bool OpenWrite(char const* filename);
  // False when no file was open.
  bool Close();
  // Writes the frame at once; returns what SDIFFrame::Write returns.
  int WriteFrame(SDIFFrame& frame);

  SdifFileT* GetFile() const { return mFile; }
  // The file's most recent error record; none while closed.
  SdifErrorT* LastError();
  bool IsOpen() const { return mFile != nullptr && mOpenMode != 0; }

  long GetFirstFramePos() const { return mFirstFramePos; }
  int GetOpenMode() const { return mOpenMode; }
  bool IsEof() const { return mEof; }
  bool IsEofSeen() const { return mEofSeen; }

  // ---- header: name-value tables ----

  // Appends a copy with the given stream ID.
  bool AddNVT(SDIFNameValueTable const& table, unsigned int streamID);
  // Appends a copy keeping the table's stream ID.
  bool AddNVT(SDIFNameValueTable const& table);
  int GetNbNVT() const { return static_cast<int>(mNVTList.size()); }
  // The table at index; out of range: reports on the error stream, appends
  // an empty table and returns the first table.
  SDIFNameValueTable* GetNVT(unsigned int index);
  void PrintAllNVTs();
  // Copies every table into the open file's name-value tables.
  bool WriteNVTs();
  // The open file's current name-value table as an object.
  SDIFNameValueTable TakeNVT();

  // ---- header: type text ----

  bool AddMatrixType(std::string const& signature, std::string const& body);
  bool AddFrameType(std::string const& signature, std::string const& body);
  // TypeError for a type without signature or without columns/components.
  bool AddMatrixType(MatrixType const& type);
  bool AddFrameType(FrameType const& type);
  // Parses the type text into the open file's type tables; false when the
  // text is empty.
  bool WriteTypes();
  void GetTypes(std::vector<MatrixType>& types) const;
  void GetTypes(std::vector<FrameType>& types) const;
  bool PrintTypes();
  bool SetTypeString(std::string const& text);
  std::string const& GetTypeString() const { return mTypeString; }

  // ---- reading and selections ----

  // Opens for reading and saves the selection of the file name.
  bool OpenRead(char const* filename);
  // Opens for reading and re-applies the saved selections.
  bool ReOpenRead(char const* filename);
  int ReadNextFrame(SDIFFrame& frame);
  int ReadNextSelectedFrame(SDIFFrame& frame);
  bool Rewind();

  bool GetMatrixSelection(SelectionSet<unsigned int>& set) const;
  bool GetFrameSelection(SelectionSet<unsigned int>& set) const;
  bool GetStreamSelection(SelectionSet<unsigned int>& set) const;
  bool TestMatrixSelection(unsigned int value) const;
  bool TestFrameSelection(unsigned int value) const;
  bool TestStreamSelection(unsigned int value) const;
  bool RestrictMatrixSelection(SelectionSet<unsigned int> const& set);
  bool RestrictFrameSelection(SelectionSet<unsigned int> const& set);
  bool RestrictStreamSelection(SelectionSet<unsigned int> const& set);
  bool ReestablishMatrixSelection();
  bool ReestablishFrameSelection();
  bool ReestablishStreamSelection();
  bool CreateSignatureSelection(SdifListT* list, SelectionSet<unsigned int> const& set);
  bool CreateStreamSelection(SdifSelectionT* selection, SelectionSet<unsigned int> const& set);
  bool CreateEmptyStreamSelection(SdifSelectionT* selection);
  bool ChangeSelection(std::string const& text);
  bool MergeSelection(std::string const& text);
  bool ClearSelection(SelectionPartsE part);

  // ---- frame directory and time search ----

  bool EnableFrameDir();
  bool IsFrameDirEnabled() const { return mFrameDirEnabled; }
  // Enters a frame met by the reader; true when the entry is new.  entry is
  // set to the frame's entry in either case.
  bool AddFramePos(unsigned int streamID, SdifSignature signature, double time,
                   unsigned int nbMatrix, long pos, SDIFFrameDirPos& entry);
  // The first selected frame, in file order, whose time is not below time.
  int ReadNextSelectedFrame(SDIFFrame& frame, double time);
  void PrintFrameDir() const;
  SDIFFrameDir const& GetFrameDir() const { return mFrameDir; }

private:
  friend class SDIFFrame;
  friend class FRIterator<0>;

  // Empties the three directory-mode selection sets and their flags.
  void ResetDirSelections();
  // Turns the frame directory off and empties it.
  void ResetFrameDir();

  // Core state.
  std::list<SDIFNameValueTable> mNVTList;
  SdifFileT* mFile;
  std::string mTypeString;
  long mFirstFramePos;
  bool mEof;
  bool mEofSeen;
  int32_t mOpenMode;

  // Reading state.
  SDIFFrameDirPos mDirNextPos;
  SDIFFrameDirPos mDirLastRead;
  bool mFrameDirEnabled;
  SelectionSet<unsigned int> mOrigMatrixSel;
  bool mOrigMatrixSelValid;
  SelectionSet<unsigned int> mOrigFrameSel;
  bool mOrigFrameSelValid;
  SelectionSet<unsigned int> mOrigStreamSel;
  bool mOrigStreamSelValid;
  SelectionSet<unsigned int> mDirStreamSel;
  SelectionSet<unsigned int> mDirMatrixSel;
  SelectionSet<unsigned int> mDirFrameSel;
  SDIFFrameDir mFrameDir;
};

}  // namespace Kestrin
SDIF_VISIBILITY_POP

#endif

// The Morvel_read_handler module: SDIF files read through the object layer's
// entity into the structures that Morvel_write_handler takes.
//
// Morvel_read_handler.cpp holds the commands and the registry of open files,
// readfile.cpp the reading of one file (damage, data types the host cannot
// hold, frame directory, time search), readdata.cpp the conversion of frames
// and matrices into arrays, readheader.cpp that of the header, and
// Morvel_read_handler_entry.cpp the two exported entry points.
#ifndef MORVEL_READER_H
#define MORVEL_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrin.h"
#include "mex.h"
#include "mexcommon.h"

namespace readhandler {

// "Morvel_read_handler": the start of every message and error identifier.
extern char const* const programName;

// Throws a CommandError with the identifier "Morvel_read_handler:<what>".
[[noreturn]] void fail(char const* what, std::string const& text);

// Warnings met during a command, given once the command has returned its
// results (a warning the user turned into an error then loses no state).  A
// warning added again under the same key is counted instead of repeated.
class Warnings {
public:
  void add(char const* what, std::string const& key, std::string const& text);
  // Gives every warning (mexWarnMsgIdAndTxt) and forgets them.
  void give();
  void clear() { mList.clear(); }
  bool empty() const { return mList.empty(); }

private:
  struct Entry {
    std::string id, key, text;
    std::size_t count;
  };
  std::vector<Entry> mList;
};

// ---- conversion of what the object layer read (readdata.cpp) ----

// Whether the signature can follow "MD_" in a field name: letters, digits
// and underscores only.
bool isFieldSignature(SdifSignature signature);

// Whether the host holds the data type: the nine types of classDataTypes.
bool isConvertible(SdifDataTypeE type);

// For messages: the signature's four characters, others than printable
// ASCII as \xNN; a time with every digit it has.
std::string signatureText(SdifSignature signature);
std::string timeText(double time);

// Arrays into which the object layer reads matrices directly: each is made
// of the class of the matrix's data type and filled in one pass, so that a
// matrix's elements exist once in memory.  Arrays not taken are destroyed
// with the target.
class ArrayTarget : public Kestrin::SDIFColumnMajorTarget {
public:
  ArrayTarget() = default;
  ~ArrayTarget() override;
  ArrayTarget(ArrayTarget const&) = delete;
  ArrayTarget& operator=(ArrayTarget const&) = delete;

  void* Allocate(SdifSignature signature, SdifDataTypeE type, int rows, int cols) override;
  // The array whose data are data, handed over; null when none is.
  mxArray* take(void const* data);
  // Destroys the arrays not taken.
  void clear();

private:
  struct Made {
    void const* data;
    mxArray* array;
  };
  std::vector<Made> mMade;
};

// The matrix as an array of the class of its data type, rows by columns
// (text as a char row of its characters in file order); null for a data
// type no class holds.  A matrix read into an array of the target gives
// that array.
mxArray* matrixArray(Kestrin::SDIFMatrix const& matrix, ArrayTarget* target = nullptr);

// Frames converted one by one and handed out as one structure array.
class FrameList {
public:
  explicit FrameList(std::string fileName);
  ~FrameList();
  FrameList(FrameList const&) = delete;
  FrameList& operator=(FrameList const&) = delete;

  // Converts the frame's header and matrices.  A matrix whose signature
  // cannot name a field, or whose signature an earlier matrix of the frame
  // has, is left out with a warning.
  void add(Kestrin::SDIFFrame const& frame, Warnings& warnings);
  // The number of frames likely to come, before the first add: the result
  // is then made in one piece when it comes true.
  void expect(std::size_t count);
  std::size_t size() const { return mCount; }
  // Where the frames to add are read into.
  ArrayTarget& target() { return mTarget; }
  // A 1-by-k structure array of the frames (fields fsig, stream, time,
  // data); the list is empty afterwards.
  mxArray* release();

private:
  void place(mxArray* fsig, mxArray* stream, mxArray* time, mxArray* data);

  struct Chunk {
    mxArray* array;
    std::size_t size;
  };
  std::string mFileName;
  ArrayTarget mTarget;
  std::vector<Chunk> mChunks;
  std::size_t mCount, mInLast, mFirstChunk;
  std::vector<SdifSignature> mTaken;
  std::vector<mxArray*> mValues;
  std::vector<char> mNameText;
  std::vector<char const*> mNames;
};

// ---- header (readheader.cpp) ----

// The header structure in the form "open" of the writer takes: NVT, TYP
// (MTD, FTD) and IDS, each present and empty when the file has none.
mxArray* headerArray(Kestrin::SDIFEntity& entity, std::string const& fileName,
                     Warnings& warnings);

// The column names of the matrix type as the file sees it, the predefined
// part included: a 1-by-n cell array of texts, 1-by-0 for an unknown type.
mxArray* columnNames(SdifFileT* file, SdifSignature signature);

// ---- one file open for reading (readfile.cpp) ----

class ReaderFile {
public:
  // Opens the file (the name may carry a selection); raises a CommandError
  // naming the file when it cannot be read.
  explicit ReaderFile(std::string const& name);
  ~ReaderFile();
  ReaderFile(ReaderFile const&) = delete;
  ReaderFile& operator=(ReaderFile const&) = delete;

  std::string const& name() const { return mName; }
  Kestrin::SDIFEntity& entity() { return mEntity; }
  SdifFileT* file() const { return mEntity.GetFile(); }

  // Up to count selected frames from the reading position.
  void read(std::size_t count, FrameList& frames, Warnings& warnings);
  // The directory of the selected frames: time, stream, fsig, nbmatrix.
  // The reading position is kept.
  mxArray* index(Warnings& warnings);
  // Makes the first selected frame whose time is at least time the next
  // one read; false when there is none (reading is then at the end).
  bool seek(double time, double& found, Warnings& warnings);
  // Back to the first frame.
  void rewind(Warnings& warnings);

private:
  enum class Step { Frame, HeaderOnly, Skipped, End, Damaged };
  struct MatrixLayout {
    int64_t pos;
    SdifSignature signature;
    uint32_t type, rows, cols;
  };
  struct FrameLayout {
    SdifSignature signature;
    uint32_t size, stream;
    double time;
    std::vector<MatrixLayout> matrices;
  };

  // One frame of the file from the reading position into frame.
  Step step(Kestrin::SDIFFrame& frame, Warnings& warnings);
  // The rest of a frame the library cannot read whole because one of its
  // matrices has a data type the host cannot hold: the other matrices one
  // by one, positioned from the frame's layout.
  Step readAroundUnconvertible(int64_t start, Kestrin::SDIFFrame& frame, Warnings& warnings);
  // Header fields and size of the frame just read; false (and the file
  // damaged) when they are not those of a sound frame.
  // consumed: the bytes the reading took after the frame's size field, or
  // -1 when that is not known.
  bool checkFrame(int64_t start, int64_t consumed, Warnings& warnings);
  static int64_t bytesAfterSize(Kestrin::SDIFFrame const& frame, SdifFileT* file);
  Step damaged(int64_t offset, std::string const& reason, Warnings& warnings);

  // Enters frames into the directory without reading their data, from the
  // furthest frame reached on, until a selected frame whose time is at
  // least stopTime or the end.  The reading position is lost.
  void extendDirectory(double stopTime, Warnings& warnings);
  // Makes the frame starting at byte pos the next one read.
  void positionAt(int64_t pos);
  // Positions the library stream at the frame starting at byte pos (the
  // entity must not be at its end); false at the end of the file.
  bool seekStream(int64_t pos, Warnings& warnings);
  Kestrin::SDIFFrameDirPos entryAt(int64_t pos);
  bool entrySelected(Kestrin::SDIFLocation const& entry) const;
  uint32_t selectedMatrices(Kestrin::SDIFLocation const& entry) const;

  // mNextStart, or -1 at the end.
  int64_t nextFramePos() const;
  int64_t streamPos() const;
  bool layoutOf(int64_t start, FrameLayout& layout, std::string& why) const;
  // Where the header chunks end, from their sizes.
  int64_t headerEnd() const;
  // Number of the frame that starts at offset, counted from 1 in file order.
  std::size_t frameNumberAt(int64_t offset) const;

  std::string mName;
  Kestrin::SDIFEntity mEntity;
  int mFd;
  int64_t mFileSize;
  // Where the next frame starts (its signature has been read), while
  // reading is not at the end.
  int64_t mNextStart;
  // A file that ends within its first frame's signature: where the header
  // ends, so that the first read reports the bytes after it.
  int64_t mTailAt;
  // Nothing more is read before the next positioning (end of the file,
  // damage, or a time search that found nothing); the entity's stream may
  // then stand anywhere, and positionAt sets it again.
  bool mAtEnd;
  bool mDirectoryComplete;
  int64_t mDamageAt;
  // The matrix selection of the name (inactive without one).
  Kestrin::SelectionSet<unsigned int> mMatrixSelection;
};

// Gives back the memory the reading keeps between commands.
void releaseReadingMemory();

// ---- the entry (Morvel_read_handler.cpp) ----

// The body of the module's mexFunction.
void mexFunctionBody(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]);

}  // namespace readhandler

#endif

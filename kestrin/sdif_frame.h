// One SDIF frame: header fields and the matrices it holds, by value.
#ifndef KESTRIN_SDIF_FRAME_H
#define KESTRIN_SDIF_FRAME_H

#include <set>
#include <string>
#include <vector>

#include "sdif.h"
#include "sdifexception.h"
#include "sdifmatrix.h"

SDIF_VISIBILITY_PUSH
namespace Kestrin {

class SDIFEntity;

// Frames and matrices of types the file does not declare are read like any
// other: the writers accept any signature, and the data do not depend on
// the type.  While such a guard lives, the library's "undefined" report is
// recorded on the file as always but raises nothing; every other report
// goes to the error function in place before.  The reads through an entity
// set one up themselves; matrices read one by one (SDIFMatrix::Read) need
// their own.
class SDIFUndeclaredTypesAccepted {
public:
  SDIFUndeclaredTypesAccepted();
  ~SDIFUndeclaredTypesAccepted();
  SDIFUndeclaredTypesAccepted(SDIFUndeclaredTypesAccepted const&) = delete;
  SDIFUndeclaredTypesAccepted& operator=(SDIFUndeclaredTypesAccepted const&) = delete;

private:
  SdifExceptionFuncT mSaved;
  bool mInstalled;
};

class SDIFFrame {
public:
  SDIFFrame();
  // Copies hold copies of the matrices (and none of the memory kept for
  // reuse).
  SDIFFrame(SDIFFrame const& other);
  SDIFFrame& operator=(SDIFFrame const& other);
  SDIFFrame(SDIFFrame&&) = default;
  SDIFFrame& operator=(SDIFFrame&&) = default;

  // Header to signature 0, stream 0, no matrices, time -1; mSize is kept.
  // The matrices removed here and by Resize keep their memory for the
  // matrices the frame takes next (AddMatrix, Resize): a frame rebuilt for
  // every element of a sequence allocates nothing once the shapes repeat.
  void ClearData();

  void SetHeader(unsigned int signature, unsigned int streamID, double time);
  void SetHeader(std::string const& signature, unsigned int streamID, double time);
  void SetSignature(unsigned int signature);
  void SetSignature(std::string const& signature);
  void SetStreamID(unsigned int streamID);
  void SetTime(double time);

  // Appends a copy of the matrix.
  void AddMatrix(SDIFMatrix const& matrix);
  // n matrices: extra ones removed, missing ones appended as fresh 1 x 1
  // float matrices of signature 0.
  void Resize(int n);

  bool MatrixExists(unsigned int const& signature) const;
  bool MatrixExists(std::string const& signature) const;

  // Lookups raise SDIFMatrixNotAvailable when nothing matches.
  SDIFMatrix& GetMatrix(unsigned int index);
  SDIFMatrix const& GetMatrix(unsigned int index) const;
  SDIFMatrix& GetMatrixWithSig(unsigned int signature);
  SDIFMatrix const& GetMatrixWithSig(unsigned int signature) const;
  SDIFMatrix& GetMatrix(std::string const& signature);
  SDIFMatrix const& GetMatrix(std::string const& signature) const;

  // Frame size as written into the header: 16 plus every matrix's size.
  int GetSize() const;

  SdifSignature GetSignature() const { return mSignature; }
  std::string GetStringSignature() const;
  unsigned int GetStreamID() const { return mStreamID; }
  double GetTime() const { return mTime; }
  unsigned int GetNbMatrix() const { return mNbMatrix; }
  // Bytes of the last read.
  int GetReadSize() const { return mSize; }

  int WriteHeader(SdifFileT* file);
  // Header and matrices; raises SDIFFrameHeaderSizeError when the bytes
  // written differ from the size declared in the header.
  int Write(SdifFileT* file);
  // 0 when the file's selection rejects the frame (fields unchanged).
  int ReadHeader(SdifFileT* file);
  // Reads the frame's matrices into the slots prepared by Resize; skipped
  // matrices leave no slot.  A non-empty set lists the signatures to keep.
  int ReadData(SdifFileT* file, std::set<unsigned int> const* selection = nullptr);
  // One whole frame, then the next chunk signature; eof tells whether the
  // file ended.
  int Read(SdifFileT* file, bool& eof);
  // Where the reads of this frame put matrix elements (see
  // SDIFMatrix::Read); null, the default, reads into the matrices' stores.
  // Copies of the frame do not take it over.
  void SetColumnMajorTarget(SDIFColumnMajorTarget* target) { mTarget = target; }
  SDIFColumnMajorTarget* GetColumnMajorTarget() const { return mTarget; }

  // Operations through an entity.
  int WriteHeader(SDIFEntity const& entity);
  int Write(SDIFEntity const& entity);
  int ReadHeader(SDIFEntity const& entity);
  int ReadData(SDIFEntity const& entity);
  int Read(SDIFEntity& entity);

  void PrintHeader() const;
  void Print() const;

private:
  // A matrix for a new slot: a removed one when there is one.
  SDIFMatrix TakeSpare();

  std::vector<SDIFMatrix> mMatrices;
  // Matrices removed, kept for their memory; never observable.
  std::vector<SDIFMatrix> mSpare;
  int mSize;
  double mTime;
  SdifSignature mSignature;
  unsigned int mStreamID;
  unsigned int mNbMatrix;
  SDIFColumnMajorTarget* mTarget;

  friend class SDIFEntity;
};

}  // namespace Kestrin
SDIF_VISIBILITY_POP

#endif

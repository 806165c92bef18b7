// sdif info: what a file holds, from its header chunks (through the
// entity) and from a walk over its frame and matrix headers.
#ifndef SDIF_CLI_INFO_H
#define SDIF_CLI_INFO_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common.h"

namespace sdifcli {

struct NameValueTableInfo {
  uint32_t stream = 0;
  std::vector<std::pair<std::string, std::string>> pairs;  // ordered by name
};

struct MatrixTypeInfo {
  std::string signature;
  std::vector<std::string> columns;
};

struct FrameTypeInfo {
  std::string signature;
  std::vector<std::pair<std::string, std::string>> components;  // matrix signature, name
};

struct StreamIDInfo {
  uint32_t stream = 0;
  std::string source;
  std::string treeWay;
};

// The matrices of one signature and data type met in the frames of one
// stream and frame signature; shapes as the selection keeps them.
struct MatrixStats {
  SdifSignature signature = 0;
  uint32_t dataType = 0;
  uint64_t count = 0;
  uint32_t rowsMin = 0, rowsMax = 0;
  uint32_t columnsMin = 0, columnsMax = 0;
};

struct StreamStats {
  uint32_t stream = 0;
  SdifSignature signature = 0;
  uint64_t frames = 0;
  double firstTime = 0.0;  // of the first and last frame in file order
  double lastTime = 0.0;
  std::vector<MatrixStats> matrices;  // in the order first met
};

struct Info {
  std::string file;
  std::string selection;
  bool hasSelection = false;
  uint64_t fileBytes = 0;
  uint32_t formatVersion = 0;
  uint32_t typesVersion = 0;
  std::vector<NameValueTableInfo> tables;
  std::vector<MatrixTypeInfo> matrixTypes;
  std::vector<FrameTypeInfo> frameTypes;
  std::vector<StreamIDInfo> streamIDs;
  std::vector<StreamStats> streams;  // ordered by stream, then frame signature
  uint64_t frames = 0;               // frames the selection delivers
  uint64_t bytes = 0;                // their bytes in the file
  double startTime = 0.0;            // lowest and highest frame time
  double endTime = 0.0;
  // False when the walk stopped at a problem; the figures then cover the
  // frames before it.
  bool complete = true;
  std::string problem;
  uint64_t problemOffset = 0;
};

// Failure when the file cannot be opened, its selection is refused or its
// header cannot be read.
Info GatherInfo(FileArg const& arg);

void PrintInfoText(Info const& info, FILE* out);
void PrintInfoJson(Info const& info, FILE* out);

}  // namespace sdifcli

#endif

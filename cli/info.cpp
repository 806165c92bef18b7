/*
 * Gathers a summary of a file in two stages and prints it as text or JSON. GatherInfo first opens
 * the file through the library and lets ReadHeader copy out tables, types and stream IDs; it then
 * walks the frame headers, and Count adds each selected frame to the totals and to the figures of
 * its stream and frame signature. A problem met by that walk is not thrown but recorded in Info,
 * so the figures up to it can still be printed. Both printers only read the finished Info.
 */
#include "info.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "kestrin.h"
#include "reader.h"
#include "walk.h"

namespace sdifcli {

using namespace Kestrin;

namespace {

// Visits the entries of a library hash table.
template <class T, class F>
void ForEachEntry(SdifHashTableT* table, F f) {
  // A null table, or an iterator that cannot be created, counts as having no entries: f is not
  // called and nothing is reported.
  if (table == nullptr) return;
  SdifHashTableIteratorT* it = SdifCreateHashTableIterator(table);
  if (it == nullptr) return;
  while (SdifHashTableIteratorIsNext(it)) {
    T* entry = static_cast<T*>(SdifHashTableIteratorGetNext(it));
    if (entry) f(*entry);
  }
  SdifKillHashTableIterator(it);
}

// Copies everything into strings and vectors owned by info, because the entity is gone by the time
// info is printed.
void ReadHeader(SDIFEntity& entity, Info& info) {
  for (int i = 0; i < entity.GetNbNVT(); ++i) {
    SDIFNameValueTable const* table = entity.GetNVT(static_cast<unsigned>(i));
    NameValueTableInfo t;
    t.stream = table->GetStreamID();
    for (auto const& pair : table->GetNameValues()) t.pairs.push_back(pair);
    info.tables.push_back(std::move(t));
  }

  // The file's own types: the columns and components its type chunk
  // defines, without the predefined parts they may extend.
  SdifFileT* const file = entity.GetFile();
  // The order of a hash table means nothing to a reader, so each type is held beside its numeric
  // signature, sorted by that number and only then moved into info. Frame types are handled the
  // same way below.
  std::vector<std::pair<SdifSignature, MatrixTypeInfo>> matrices;
  ForEachEntry<SdifMatrixTypeT>(SdifFGetMatrixTypesTable(file), [&](SdifMatrixTypeT& type) {
    MatrixTypeInfo t;
    SdifSignature const signature = SdifMatrixTypeGetSignature(&type);
    t.signature = TypeSignatureText(signature);
    // The callback captures nothing, so its target travels through the void pointer. The cast
    // inside must name exactly the type whose address is passed as the last argument.
    SdifMatrixTypeVisitUserColumns(
        &type,
        [](char const* name, int32_t, void* columns) {
          static_cast<std::vector<std::string>*>(columns)->push_back(name);
        },
        &t.columns);
    // A type for which no user column was visited is left out, as is a frame type without
    // components of its own.
    if (!t.columns.empty()) matrices.emplace_back(signature, std::move(t));
  });
  std::sort(matrices.begin(), matrices.end(),
            [](auto const& a, auto const& b) { return a.first < b.first; });
  for (auto& m : matrices) info.matrixTypes.push_back(std::move(m.second));

  // Own components in their order within the type.
  struct Component {
    int32_t num;
    SdifSignature matrix;
    std::string name;
  };
  std::vector<std::pair<SdifSignature, FrameTypeInfo>> frames;
  ForEachEntry<SdifFrameTypeT>(SdifFGetFrameTypesTable(file), [&](SdifFrameTypeT& type) {
    std::vector<Component> own;
    SdifFrameTypeVisitUserComponents(
        &type,
        [](SdifSignature matrix, char const* name, int32_t num, void* components) {
          static_cast<std::vector<Component>*>(components)->push_back({num, matrix, name});
        },
        &own);
    if (own.empty()) return;
    // Sorts by the component number the library hands over, so the result does not depend on the
    // order of the visits.
    std::sort(own.begin(), own.end(),
              [](Component const& a, Component const& b) { return a.num < b.num; });
    FrameTypeInfo t;
    SdifSignature const signature = SdifFrameTypeGetSignature(&type);
    t.signature = TypeSignatureText(signature);
    for (Component const& c : own) t.components.emplace_back(TypeSignatureText(c.matrix), c.name);
    frames.emplace_back(signature, std::move(t));
  });
  std::sort(frames.begin(), frames.end(),
            [](auto const& a, auto const& b) { return a.first < b.first; });
  for (auto& f : frames) info.frameTypes.push_back(std::move(f.second));

  // Visited in ascending stream number.
  SdifStreamIDTableVisit(
      SdifFStreamIDTable(file),
      [](uint32_t id, char const* source, char const* treeWay, void* ids) {
        static_cast<std::vector<StreamIDInfo>*>(ids)->push_back({id, source, treeWay});
      },
      &info.streamIDs);
}

// Adds one frame to the figures, or returns before touching them when the selection drops it. It
// works from the headers alone: the shapes after selection are computed from the row and column
// counts, not from data.
void Count(FrameInfo const& frame, Selection& selection, std::map<uint64_t, StreamStats>& streams,
           Info& info) {
  if (!selection.FrameSelected(frame.signature, frame.streamID, frame.time)) return;
  // Without a matrix list every matrix is kept.
  bool const matrixList = selection.HasMatrixList();
  // A frame can be selected and still have none of its matrices kept, so FrameDelivered decides
  // from the number kept. This has to come before streams[key], which would otherwise create an
  // entry for a frame that is not delivered.
  if (matrixList) {
    uint32_t kept = 0;
    for (MatrixInfo const& m : frame.matrices)
      if (selection.MatrixSelected(m.signature)) ++kept;
    if (!FrameDelivered(true, kept)) return;
  }

  // The stream fills the high 32 bits and the signature the low ones: stream 2 with signature
  // 0x31545243 gives 0x0000000231545243. The map's ascending order is therefore by stream, then
  // signature, which is the order info.streams promises. The widening must precede the shift, as
  // shifting a 32-bit value by 32 is undefined.
  uint64_t const key = (uint64_t(frame.streamID) << 32) | frame.signature;
  StreamStats& s = streams[key];
  // Only an entry that streams[key] has just created has no frames, because the count is raised on
  // each visit below.
  if (s.frames == 0) {
    s.stream = frame.streamID;
    s.signature = frame.signature;
    s.firstTime = frame.time;
  }
  ++s.frames;
  s.lastTime = frame.time;
  for (MatrixInfo const& m : frame.matrices) {
    if (matrixList && !selection.MatrixSelected(m.signature)) continue;
    uint32_t const rows = selection.RowsKept(m.rows);
    uint32_t const cols = selection.ColumnsKept(m.columns);
    // One signature with two data types gets two entries. The linear search over a vector keeps
    // them in the order first met.
    auto it = std::find_if(s.matrices.begin(), s.matrices.end(), [&](MatrixStats const& x) {
      return x.signature == m.signature && x.dataType == m.dataType;
    });
    if (it == s.matrices.end()) {
      MatrixStats fresh;
      fresh.signature = m.signature;
      fresh.dataType = m.dataType;
      // Both bounds start from the first shape. A minimum left at its default of 0 could never
      // rise to the real one.
      fresh.rowsMin = fresh.rowsMax = rows;
      fresh.columnsMin = fresh.columnsMax = cols;
      s.matrices.push_back(fresh);
      // push_back may have moved the elements, which makes the old iterator invalid, so it is
      // taken afresh.
      it = s.matrices.end() - 1;
    }
    ++it->count;
    it->rowsMin = std::min(it->rowsMin, rows);
    it->rowsMax = std::max(it->rowsMax, rows);
    it->columnsMin = std::min(it->columnsMin, cols);
    it->columnsMax = std::max(it->columnsMax, cols);
  }

  // Must run before the count is raised, since a count of 0 marks the first frame. Times need not
  // ascend in the file: 0.5, 0.2, 0.9 give a start of 0.2 and an end of 0.9, while firstTime of a
  // stream would be 0.5. fmin and fmax also let a number win over a NaN.
  if (info.frames == 0) {
    info.startTime = info.endTime = frame.time;
  } else {
    info.startTime = std::fmin(info.startTime, frame.time);
    info.endTime = std::fmax(info.endTime, frame.time);
  }
  ++info.frames;
  // The size is added as the walker gave it, with nothing taken off for matrices, rows or columns
  // the selection drops.
  info.bytes += frame.bytes;
}

}  // namespace

Info GatherInfo(FileArg const& arg) {
  Info info;
  info.file = arg.path;
  info.selection = arg.selection;
  info.hasSelection = arg.hasSelection;
  InputFile input(arg.path);
  // Checked before the Selection is built and before the header is opened, so a refused selection
  // ends the work early.
  if (arg.hasSelection) CheckSelection(arg.selection, arg.path);
  Selection selection(arg.selection);
  info.fileBytes = input.Size();

  FileWalker walker(input.Fd(), input.Size(), input.Path());
  {
    // The header does not depend on the selection.
    SDIFEntity entity;
    // The trailing "::" leaves the selection empty and keeps a file name that itself holds "::"
    // whole.
    OpenChecked(input, walker, entity, LibraryPath(arg.path) + "::");
    ReadHeader(entity, info);
  }
  info.formatVersion = walker.FormatVersion();
  info.typesVersion = walker.TypesVersion();

  std::map<uint64_t, StreamStats> streams;
  FrameInfo frame;
  Problem problem;
  FileWalker::Status status;
  // Any status other than kFrame ends the loop, but only kProblem marks the result incomplete. The
  // streams counted until then are still moved into info.
  while ((status = walker.Next(frame, problem)) == FileWalker::kFrame)
    Count(frame, selection, streams, info);
  if (status == FileWalker::kProblem) {
    info.complete = false;
    info.problem = problem.Describe();
    info.problemOffset = problem.offset;
  }
  for (auto& entry : streams) info.streams.push_back(std::move(entry.second));
  return info;
}

// ---------------------------------------------------------------------------

namespace {

// Equal bounds collapse to one number: 4 and 4 give "4", 1 and 4 give "1 to 4".
std::string Range(uint32_t low, uint32_t high) {
  return low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high);
}

std::string Times(double first, double last) {
  return first == last ? "time " + FormatDouble(first)
                       : "times " + FormatDouble(first) + " to " + FormatDouble(last);
}

// Zero takes the plural, as in "0 frames".
std::string Plural(uint64_t n, char const* one, char const* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Sections without entries print nothing, so a file without tables, own types or stream IDs goes
// straight from the file line to the selection, if there is one, the streams and the total.
void PrintInfoText(Info const& info, FILE* out) {
  std::fprintf(out, "file %s: %s, SDIF format version %u, types version %u\n", info.file.c_str(),
               Plural(info.fileBytes, "byte", "bytes").c_str(), info.formatVersion,
               info.typesVersion);
  for (size_t i = 0; i < info.tables.size(); ++i) {
    NameValueTableInfo const& t = info.tables[i];
    std::fprintf(out, "name-value table %zu, stream %u:\n", i + 1, t.stream);
    for (auto const& pair : t.pairs)
      std::fprintf(out, "  %s: %s\n", pair.first.c_str(), pair.second.c_str());
  }
  for (MatrixTypeInfo const& t : info.matrixTypes) {
    std::string columns;
    // The separator depends on what has been gathered so far, so none comes before the first name.
    for (std::string const& c : t.columns) columns += (columns.empty() ? "" : ", ") + c;
    std::fprintf(out, "matrix type %s: %s\n", t.signature.c_str(),
                 columns.empty() ? "(no columns)" : columns.c_str());
  }
  for (FrameTypeInfo const& t : info.frameTypes) {
    std::string components;
    for (auto const& c : t.components)
      components += (components.empty() ? "" : ", ") + c.first + " " + c.second;
    std::fprintf(out, "frame type %s: %s\n", t.signature.c_str(),
                 components.empty() ? "(no components)" : components.c_str());
  }
  for (StreamIDInfo const& id : info.streamIDs)
    std::fprintf(out, "stream ID %u: source \"%s\", tree way \"%s\"\n", id.stream,
                 id.source.c_str(), id.treeWay.c_str());
  if (info.hasSelection) std::fprintf(out, "selection: %s\n", info.selection.c_str());
  for (StreamStats const& s : info.streams) {
    std::fprintf(out, "stream %u, frames %s: %s, %s\n", s.stream, SignatureText(s.signature).c_str(),
                 Plural(s.frames, "frame", "frames").c_str(),
                 Times(s.firstTime, s.lastTime).c_str());
    for (MatrixStats const& m : s.matrices)
      std::fprintf(out, "  matrices %s %s: %s, rows %s, columns %s\n",
                   SignatureText(m.signature).c_str(), DataTypeName(m.dataType).c_str(),
                   std::to_string(m.count).c_str(), Range(m.rowsMin, m.rowsMax).c_str(),
                   Range(m.columnsMin, m.columnsMax).c_str());
  }
  std::string total = "total: " + Plural(info.frames, "frame", "frames") + ", " +
                      Plural(info.bytes, "byte", "bytes");
  // Without frames both times are just their defaults, so none are shown. With times from 0.5 to 2
  // the span is 1.5.
  if (info.frames > 0)
    total += ", " + Times(info.startTime, info.endTime) + ", span " +
             FormatDouble(info.endTime - info.startTime);
  std::fprintf(out, "%s\n", total.c_str());
  if (!info.complete) std::fprintf(out, "incomplete: %s\n", info.problem.c_str());
}

// ordered_json keeps keys in the order they are assigned here. The top-level keys are present for
// every file, with an empty array or null where there is nothing to tell, except "problem", which
// appears only when "complete" is false.
void PrintInfoJson(Info const& info, FILE* out) {
  using Json = nlohmann::ordered_json;
  Json j;
  j["file"] = info.file;
  j["selection"] = info.hasSelection ? Json(info.selection) : Json(nullptr);
  j["file_bytes"] = info.fileBytes;
  j["format_version"] = info.formatVersion;
  j["types_version"] = info.typesVersion;
  // Starting from array() makes an empty list print as [], where a default Json would print null.
  // The pairs below start from object() for the same reason.
  Json tables = Json::array();
  for (NameValueTableInfo const& t : info.tables) {
    Json pairs = Json::object();
    for (auto const& pair : t.pairs) pairs[pair.first] = pair.second;
    // The JSON library reads a braced list as an object only when each element is a pair that
    // begins with a string, so the key has to stay first in every pair.
    tables.push_back({{"stream", t.stream}, {"pairs", pairs}});
  }
  j["name_value_tables"] = tables;
  Json matrixTypes = Json::array();
  for (MatrixTypeInfo const& t : info.matrixTypes)
    matrixTypes.push_back({{"signature", t.signature}, {"columns", t.columns}});
  j["matrix_types"] = matrixTypes;
  Json frameTypes = Json::array();
  for (FrameTypeInfo const& t : info.frameTypes) {
    Json components = Json::array();
    for (auto const& c : t.components)
      components.push_back({{"matrix", c.first}, {"name", c.second}});
    frameTypes.push_back({{"signature", t.signature}, {"components", components}});
  }
  j["frame_types"] = frameTypes;
  Json ids = Json::array();
  for (StreamIDInfo const& id : info.streamIDs)
    ids.push_back({{"stream", id.stream}, {"source", id.source}, {"tree_way", id.treeWay}});
  j["stream_ids"] = ids;
  Json streams = Json::array();
  for (StreamStats const& s : info.streams) {
    Json matrices = Json::array();
    for (MatrixStats const& m : s.matrices)
      matrices.push_back({{"signature", SignatureText(m.signature)},
                          {"data_type", DataTypeName(m.dataType)},
                          {"count", m.count},
                          {"rows", {{"min", m.rowsMin}, {"max", m.rowsMax}}},
                          {"columns", {{"min", m.columnsMin}, {"max", m.columnsMax}}}});
    streams.push_back({{"stream", s.stream},
                       {"frame_signature", SignatureText(s.signature)},
                       {"frames", s.frames},
                       {"first_time", s.firstTime},
                       {"last_time", s.lastTime},
                       {"matrices", matrices}});
  }
  j["streams"] = streams;
  Json totals;
  totals["frames"] = info.frames;
  totals["bytes"] = info.bytes;
  // Both arms are Json so that the conditional has one type. Null keeps the default 0 of an empty
  // result from passing for a real time.
  totals["start_time"] = info.frames ? Json(info.startTime) : Json(nullptr);
  totals["end_time"] = info.frames ? Json(info.endTime) : Json(nullptr);
  totals["time_span"] = info.frames ? Json(info.endTime - info.startTime) : Json(nullptr);
  j["totals"] = totals;
  j["complete"] = info.complete;
  if (!info.complete)
    j["problem"] = {{"offset", info.problemOffset}, {"message", info.problem}};
  // Texts of the header are bytes of the file: what is not UTF-8 is replaced.
  std::string const text = j.dump(2, ' ', false, Json::error_handler_t::replace);
  std::fprintf(out, "%s\n", text.c_str());
}

}  // namespace sdifcli

// Writes the seed corpora of the fuzz targets with the project's own
// writers: type, name-value and stream ID texts in their chunk and text
// forms, a types file in the text form of an SDIF file, selection texts and
// binary SDIF files written through the object layer and the library (for
// the reader module's target with a script of commands after them).
//
//   fuzz_make_corpus <corpus directory>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "kestrin.h"
#include "sdif.h"

namespace {

// main sets this once before a seed is written. Dir builds the seed directories from it, and
// TextForm, LibraryFile and EntityFile place their scratch files directly under it.
std::string gRoot;

// Creates a directory under gRoot and returns its path. EEXIST is accepted, so the program can run
// again over the same corpus; another failure ends the process with status 1. mkdir makes one
// level only, which is why gRoot has to exist first.
std::string Dir(char const* name) {
  std::string dir = gRoot + "/" + name;
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(dir.c_str());
    std::exit(1);
  }
  return dir;
}

// Bytes are written by count and in binary mode, because SDIF data holds NUL bytes. An existing
// file of that name is replaced.
void Put(std::string const& path, std::string const& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The stream buffer iterators take every byte as it is, blanks and newlines included. A file that
// cannot be opened gives an empty string.
std::string Slurp(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Shared by MakeTables, LibraryFile and EntityFile. The 1ABC matrices they write have three
// columns to match a, b and c, so a change here has to be carried into LibraryFrames and
// EntityFile.
const char kUserTypes[] =
    "1MTD 1FQ0 {Extra}\n"
    "1MTD 1ABC {a, b, c}\n"
    "1MTD 1DEF {x}\n"
    "1FTD 1TRC {1ABC more;}\n"
    "1FTD 1FRM {1ABC first; 1DEF second; 1FQ0 f0;}\n";

// A table-only file holding the user types, two name-value pairs and three
// stream IDs.
SdifFileT* MakeTables() {
  // The caller owns the returned file and closes it with SdifFClose, as TextSeeds does.
  SdifFileT* file = SdifFOpen("tables", eModePredefinedTypes);
  SdifStringT* text = SdifStringNew();
  SdifStringAppend(text, kUserTypes);
  SdifFGetAllTypefromSdifString(file, text);
  SdifStringFree(text);
  // The two pairs go into the current table, so the table is created before them.
  SdifNameValuesLNewTable(file->NameValues, 1);
  SdifNameValuesLPutCurrNVT(file->NameValues, "creator", "fuzz_make_corpus");
  SdifNameValuesLPutCurrNVT(file->NameValues, "date", "2026-12-22 with blanks");
  // The IDs go in out of order, and their last fields differ: one with a slash, one with blanks,
  // one empty.
  SdifStreamIDTablePutSID(file->StreamIDsTable, 7, "Voice", "analysis/pitch");
  SdifStreamIDTablePutSID(file->StreamIDsTable, 2, "Piano", "a b c");
  SdifStreamIDTablePutSID(file->StreamIDsTable, 5, "src", "");
  return file;
}

// Matrix types come before the frame types that name them, as in kUserTypes. The text is copied by
// SizeW before SdifStringFree releases the buffer.
std::string TypeText(SdifFileT* file) {
  SdifStringT* out = SdifStringNew();
  SdifFAllMatrixTypeToSdifString(file, out);
  SdifFAllFrameTypeToSdifString(file, out);
  std::string text(out->str, static_cast<size_t>(out->SizeW));
  SdifStringFree(out);
  return text;
}

std::string NVTText(SdifFileT* file) {
  SdifStringT* out = SdifStringNew();
  SdifFNameValueLCurrNVTtoSdifString(file, out);
  std::string text(out->str, static_cast<size_t>(out->SizeW));
  SdifStringFree(out);
  return text;
}

std::string IDSText(SdifFileT* file) {
  SdifStringT* out = SdifStringNew();
  SdifFAllStreamIDToSdifString(file, out);
  std::string text(out->str, static_cast<size_t>(out->SizeW));
  SdifStringFree(out);
  return text;
}

// Text forms written onto a text stream: which = 't' types, 'n' table,
// 'i' stream IDs, 'f' a whole types file with all three chunks.
std::string TextForm(SdifFileT* file, char which) {
  // The library writes these forms to a stdio stream, so the text passes through a scratch file
  // that is read back and removed before returning.
  std::string const path = gRoot + "/.textform";
  SdifFOpenText(file, path.c_str(), eModeWrite);
  FILE* out = file->TextStream;
  // For 'f' the chunk names are written by hand around the library's texts, which gives the order
  // SDIF, 1NVT, 1TYP, 1IDS, ENDF. The other letters give one bare text.
  if (which == 'f') std::fputs("SDIF\n\n1NVT\n", out);
  if (which == 'n' || which == 'f') SdifFPutNameValueLCurrNVT(file);
  if (which == 'f') std::fputs("\n\n1TYP\n", out);
  if (which == 't' || which == 'f') SdifFPutAllType(file);
  if (which == 'f') std::fputs("\n\n1IDS\n", out);
  if (which == 'i' || which == 'f') SdifFPutAllStreamID(file);
  if (which == 'f') std::fputs("\n\nENDF\n", out);
  // Closing flushes the buffered text, so it has to come before Slurp.
  std::fclose(out);
  // The file must not keep a closed stream or a freed name: TextSeeds passes the same file here
  // four times and then closes it.
  file->TextStream = nullptr;
  std::free(file->TextStreamName);
  file->TextStreamName = nullptr;
  std::string text = Slurp(path);
  std::remove(path.c_str());
  return text;
}

void TextSeeds() {
  SdifFileT* file = MakeTables();

  std::string const types = Dir("type_text");
  Put(types + "/user_types", TypeText(file));
  Put(types + "/predefined_types", gSdifPredefinedTypesText);
  Put(types + "/text_form", TextForm(file, 't'));
  // The older chunk form is the same type text between braces.
  Put(types + "/older_chunk_form", "{\n" + TypeText(file) + "}\n");

  std::string const nvt = Dir("nvt_text");
  Put(nvt + "/chunk_text", NVTText(file));
  Put(nvt + "/text_form", TextForm(file, 'n'));

  std::string const ids = Dir("streamid_text");
  Put(ids + "/chunk_text", IDSText(file));
  Put(ids + "/text_form", TextForm(file, 'i'));

  std::string const typesFile = Dir("types_file");
  Put(typesFile + "/all_chunks", TextForm(file, 'f'));
  // This text holds a type chunk alone, so its head and end are added here and not by the 'f'
  // form. The predefined types belong to the library and are not closed here.
  Put(typesFile + "/predefined",
      TextForm(gSdifPredefinedTypes, 't').insert(0, "SDIF\n\n1TYP\n") + "\n\nENDF\n");

  SdifFClose(file);
}

void SelectionSeeds() {
  static char const* const kTexts[] = {
      "#1-3:1FQ0@0.5+0.1",     "1TRC,1HRM",        "#2+5",        "_3-1",
      "/1FQ0,1TRC.1-4_2,5",   "@0-1.5,2+0.25",    "#0,4/1ABC",   ":1TRC/1TRC.2_1-3@0.5+0.1",
      "a::b::c",               "#1-3-5",           ":1FQ0-1TRC",  " #1 , 2 :1TRC ",
  };
  std::string const dir = Dir("selection");
  // Seeds are named by their place in the list, sel0 to sel11; a text inserted in the middle
  // renames those after it.
  int n = 0;
  for (char const* text : kTexts) Put(dir + "/sel" + std::to_string(n++), text);
}

// Data frames written through the library: one matrix per frame of every
// data type, rows of counting values.
void LibraryFrames(SdifFileT* file) {
  static SdifDataTypeE const kTypes[] = {eDataFloat4, eDataFloat8, eDataInt1,
                                          eDataInt2,   eDataInt4,   eDataUInt1,
                                          eDataUInt2,  eDataUInt4,  eDataText};
  double time = 0.0;
  for (SdifDataTypeE type : kTypes) {
    // Large enough for the widest type: 2 x 3 values of 8 bytes take 48. The letters start again
    // at byte 26, so the same buffer also serves as readable text.
    unsigned char bytes[64];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>('a' + i % 26);
    uint32_t const rows = 2, cols = 3;
    SdifFWriteFrameAndOneMatrix(file, SdifStringToSignature("1FRM"), 1, time,
                                SdifStringToSignature("1ABC"), type, rows, cols, bytes);
    time += 0.25;
  }
}

std::string LibraryFile(bool olderChunks) {
  std::string const path = gRoot + "/.library.sdif";
  SdifFileT* file = SdifFOpen(path.c_str(), eModeWrite);
  SdifStringT* text = SdifStringNew();
  SdifStringAppend(text, kUserTypes);
  SdifFGetAllTypefromSdifString(file, text);
  SdifStringFree(text);
  SdifNameValuesLNewTable(file->NameValues, 3);
  SdifNameValuesLPutCurrNVT(file->NameValues, "name", "value");
  SdifStreamIDTablePutSID(file->StreamIDsTable, 1, "Voice", "analysis/pitch");
  // The tables are filled before this point, since the chunks written after the general header are
  // made from them.
  SdifFWriteGeneralHeader(file);
  if (olderChunks) {
    // The intermediate form: chunks without matrices, the text right after
    // the frame header.
    std::string const ids = "{\n  1 Voice:analysis/pitch;\n}";
    // The frame size counts what follows the size field: 16 bytes of time, stream ID and matrix
    // count, then the text. The 29 characters here give 45, and the matrix count is 0.
    SdifFSetCurrFrameHeader(file, SdifStringToSignature("1IDS"),
                            static_cast<uint32_t>(16 + ids.size()), 0, SDIF_IDS_STREAMID,
                            SDIF_ASCII_CHUNK_TIME);
    SdifFWriteFrameHeader(file);
    SdiffWriteString(ids.c_str(), file);
  } else {
    SdifFWriteAllASCIIChunks(file);
  }
  LibraryFrames(file);
  SdifFClose(file);
  std::string bytes = Slurp(path);
  std::remove(path.c_str());
  return bytes;
}

// Values tell row and column apart: with first = 3, a 2 x 4 matrix holds 3 to 6 and then 13 to 16.
template <class T>
void Fill(Kestrin::SDIFMatrix& m, T first) {
  for (int r = 0; r < m.GetNbRows(); ++r)
    for (int c = 0; c < m.GetNbCols(); ++c) m.Set(r, c, static_cast<T>(first + r * 10 + c));
}

std::string EntityFile() {
  using namespace Kestrin;
  std::string const path = gRoot + "/.entity.sdif";
  SDIFEntity entity;
  SDIFNameValueTable table;
  table.AddNameValue("creator", "fuzz_make_corpus");
  table.AddNameValue("date", "2026-12-22");
  // This table carries its stream ID itself, while the second gets its ID as an argument of
  // AddNVT.
  table.SetStreamID(1);
  entity.AddNVT(table);
  SDIFNameValueTable second;
  second.AddNameValue("window", "hanning");
  entity.AddNVT(second, 2);
  entity.SetTypeString(kUserTypes);
  entity.OpenWrite(path.c_str());
  static SdifDataTypeE const kTypes[] = {eDataFloat4, eDataFloat8, eDataInt1,
                                          eDataInt2,   eDataInt4,   eDataUInt1,
                                          eDataUInt2,  eDataUInt4,  eDataText};
  for (int i = 0; i < 12; ++i) {
    SDIFFrame frame;
    // Frames 2, 5, 8 and 11 are 1FRM, the others 1TRC. Streams alternate between 0 and 1, and
    // times run from 0 to 1.1.
    frame.SetHeader(i % 3 == 2 ? "1FRM" : "1TRC", static_cast<unsigned>(i % 2), 0.1 * i);
    SDIFMatrix tracks("1TRC", 2, 4, eDataFloat8);
    Fill<double>(tracks, i);
    frame.AddMatrix(tracks);
    // Twelve frames go through nine data types, so frames 9 to 11 use the first three again.
    SDIFMatrix extra("1ABC", 1 + i % 3, 3, kTypes[i % 9]);
    // One-byte types count from a letter: the text matrix of frame 8 opens with i, j, k and not
    // with control characters.
    if (kTypes[i % 9] == eDataText || kTypes[i % 9] == eDataInt1 || kTypes[i % 9] == eDataUInt1)
      Fill<int>(extra, 'a' + i);
    else
      Fill<double>(extra, i);
    frame.AddMatrix(extra);
    entity.WriteFrame(frame);
  }
  entity.Close();
  std::string bytes = Slurp(path);
  std::remove(path.c_str());
  return bytes;
}

// Whole files, for the entity's reader and for the sdif program; the
// program also gets a copy cut inside its last frame.
void FileSeeds() {
  std::string const library = LibraryFile(false);
  for (char const* target : {"entity_read", "cli"}) {
    std::string const dir = Dir(target);
    Put(dir + "/library", library);
    Put(dir + "/library_older_chunks", LibraryFile(true));
    Put(dir + "/library_selected", "::#1:1FRM/1ABC_1.2\n" + library);
    std::string const entity = EntityFile();
    Put(dir + "/entity", entity);
    // The selection line goes in front of the file's bytes. Of the 1TRC frames on stream 0, which
    // are 0, 4, 6 and 10, those at 0.4 and 0.6 lie within 0.3 of 0.5.
    Put(dir + "/entity_selected", "::#0:1TRC/1TRC@0.5+0.3\n" + entity);
    Put(dir + "/entity_rows", "::_1.2-3\n" + entity);
    if (std::string(target) == "cli") Put(dir + "/entity_cut", entity.substr(0, entity.size() - 21));
  }

  // The reader's target: a file, then a script of commands read from the
  // end (the last byte counts them); see fuzz_reader.cpp.
  std::string const reader = Dir("reader");
  // The length is given explicitly and the closing byte repeats it, 7 here and 10 below, so a
  // command added to a script changes both.
  std::string const readAll = std::string("\x01\x02\x05\x1d\x04\x25\x07", 7) + "\x07";
  std::string const access = std::string("\x01\x0c\x03\x0e\x06\x02\x29\x01\x04\x08", 10) + "\x0a";
  Put(reader + "/library", library + readAll);
  Put(reader + "/library_older_chunks", LibraryFile(true) + access);
  std::string const entity = EntityFile();
  Put(reader + "/entity", entity + readAll);
  Put(reader + "/entity_access", entity + access);
  // The cut is made before the script is added, so the commands stay whole behind a shortened
  // file.
  Put(reader + "/entity_cut", entity.substr(0, entity.size() - 50) + readAll);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  gRoot = argv[1];
  // The result is not tested: an existing directory is fine, and after a real failure the first
  // call of Dir reports the error and exits.
  mkdir(gRoot.c_str(), 0755);
  // The library has to be up before the seeds are made, since TextSeeds already uses its
  // predefined types.
  Kestrin::KestrinInit("");
  TextSeeds();
  SelectionSeeds();
  FileSeeds();
  Kestrin::KestrinEnd();
  return 0;
}

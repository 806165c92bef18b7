/*
 * Prints frames as text, one at a time: Dump pulls each from a FrameReader, writes its heading and
 * passes every matrix to DumpMatrix, which builds lines in a string and sends them through Put.
 * The reader's selection goes along so that column names can be found by their numbers in the
 * file. Put turns a short write into a Failure, and the flush that ends Dump brings out errors
 * stdio's buffering had held back.
 */
#include "dump.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "kestrin.h"
#include "reader.h"

namespace sdifcli {

using namespace Kestrin;

namespace {

// Keeps a string on one line of printable ASCII: byte 0x1F becomes \x1f, and bytes from 0x7F up
// are escaped as well, so a UTF-8 character shows as its separate bytes.
void AppendText(std::string& line, unsigned char c) {
  switch (c) {
    case '"': line += "\\\""; return;
    case '\\': line += "\\\\"; return;
    case '\n': line += "\\n"; return;
    case '\t': line += "\\t"; return;
    case '\0': line += "\\0"; return;
    default: break;
  }
  if (c >= 0x20 && c < 0x7F) {
    line += static_cast<char>(c);
    return;
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02x", c);
  line += hex;
}

// One element as text that reads back to the same value.
void AppendElement(std::string& line, SDIFMatrix const& m, int r, int c) {
  switch (m.GetType()) {
    case eDataFloat4: line += FormatFloat(m.GetFloat(r, c)); return;
    case eDataFloat8: line += FormatDouble(m.GetDouble(r, c)); return;
    // The cast drops the fraction part, so 3.0 prints as 3.
    default: line += std::to_string(static_cast<long long>(m.GetDouble(r, c))); return;
  }
}

void Put(std::string const& line, FILE* out) {
  if (std::fwrite(line.data(), 1, line.size(), out) != line.size())
    throw Failure(std::string("error writing the output: ") + std::strerror(errno));
}

void DumpMatrix(SDIFMatrix const& m, Selection const& selection, DumpOptions const& options,
                FILE* out) {
  int const rows = m.GetNbRows();
  int const cols = m.GetNbCols();
  std::string line = "  matrix " + SignatureText(m.GetSignature()) + " " +
                     DataTypeName(m.GetType()) + " rows " + std::to_string(rows) + " columns " +
                     std::to_string(cols);
  // Names of the columns kept, by their numbers in the file's matrices.
  std::string names;
  // Stays false when no column has a name, and the list is then left out. Otherwise "-" holds the
  // place of an unnamed column, so names still line up with columns.
  bool named = false;
  for (int c = 1; c <= cols; ++c) {
    std::string const name = m.GetColName(static_cast<int>(selection.KeptColumnNumber(c)));
    named = named || !name.empty();
    names += " " + (name.empty() ? std::string("-") : name);
  }
  if (named) line += ":" + names;
  line += "\n";
  Put(line, out);

  int shown = rows;
  // The cast cannot overflow, since maxRows is below rows here. With 10 rows and a limit of 4, 4
  // are shown and the last line says 6 more.
  if (options.maxRows >= 0 && options.maxRows < rows) shown = static_cast<int>(options.maxRows);
  if (m.GetType() == eDataText) {
    // Text runs down the columns (as header chunks and the module write
    // it): one string per column.
    for (int c = 0; c < cols; ++c) {
      line = "    \"";
      for (int r = 0; r < shown; ++r) AppendText(line, m.GetUChar(r, c));
      line += "\"\n";
      Put(line, out);
    }
  } else {
    for (int r = 0; r < shown; ++r) {
      line = "    ";
      for (int c = 0; c < cols; ++c) {
        if (c) line += ' ';
        AppendElement(line, m, r, c);
      }
      line += "\n";
      Put(line, out);
    }
  }
  if (shown < rows) Put("    (" + std::to_string(rows - shown) + " more rows)\n", out);
}

}  // namespace

void Dump(FileArg const& arg, DumpOptions const& options, FILE* out) {
  FrameReader reader(arg);
  SDIFFrame frame;
  int64_t frames = 0;
  // The limit is tested before Next, so no frame is read beyond the last one wanted, and a limit
  // of 0 reads none.
  while ((options.maxFrames < 0 || frames < options.maxFrames) && reader.Next(frame)) {
    ++frames;
    Put("frame " + SignatureText(frame.GetSignature()) + " stream " +
            std::to_string(frame.GetStreamID()) + " time " + FormatDouble(frame.GetTime()) +
            " matrices " + std::to_string(frame.GetNbMatrix()) + "\n",
        out);
    for (unsigned i = 0; i < frame.GetNbMatrix(); ++i)
      DumpMatrix(frame.GetMatrix(i), reader.GetSelection(), options, out);
  }
  if (std::fflush(out) != 0 || std::ferror(out))
    throw Failure(std::string("error writing the output: ") + std::strerror(errno));
}

}  // namespace sdifcli

/* Writes a file through the C-style library and reads it back, as a C11
 * program.
 *   consumer_c <file.sdif> */
#include <stdio.h>

#include <sdif.h>

/* Number of failed checks; decides the exit status at the end of main. */
static int failures = 0;

/* Reports a failure and carries on, so main must still test a file pointer itself before using it. */
static void check(int ok, const char *what)
{
  if (!ok) {
    printf("failed: %s\n", what);
    ++failures;
  }
}

int main(int argc, char **argv)
{
  /* Row by row, as the frame is written: 2 rows of 4 columns. All values are exact in single
     precision, so they can be compared with equality after reading. */
  static const float values[2][4] = {{1.0f, 440.0f, 0.5f, 0.0f}, {2.0f, 880.0f, 0.25f, 1.5f}};
  const SdifSignature trc = SdifSignatureFromChars('1', 'T', 'R', 'C');
  SdifFileT *file;

  if (argc != 2) {
    fprintf(stderr, "usage: consumer_c <file.sdif>\n");
    return 2;
  }
  SdifGenInit("");

  file = SdifFOpen(argv[1], eModeWrite);
  check(file != NULL, "SdifFOpen for writing");
  if (file != NULL) {
    check(SdifFWriteGeneralHeader(file) == 16, "general header written");
    SdifFWriteAllASCIIChunks(file);
    check(SdifFWriteFrameAndOneMatrix(file, trc, 3, 1.5, trc, eDataFloat4, 2, 4, values) > 0,
          "frame written");
    SdifFClose(file);
  }

  check(SdifCheckFileFormat(argv[1]) == 1, "SdifCheckFileFormat");
  file = SdifFOpen(argv[1], eModeRead);
  check(file != NULL, "SdifFOpen for reading");
  if (file != NULL) {
    check(SdifFReadGeneralHeader(file) == 16, "general header read");
    SdifFReadAllASCIIChunks(file);
    /* The signature is already available once the ASCII chunks are read, before the frame header
       itself is. */
    check(SdifFCurrSignature(file) == trc, "frame signature");
    SdifFReadFrameHeader(file);
    check(SdifFCurrID(file) == 3 && SdifFCurrTime(file) == 1.5, "frame header");
    check(SdifFReadMatrixHeader(file) == 16, "matrix header");
    check(SdifFCurrDataType(file) == eDataFloat4 && SdifFCurrNbRow(file) == 2 &&
              SdifFCurrNbCol(file) == 4,
          "matrix type and shape");
    /* Each call moves on by one row and only the last one read is inspected. Columns count from 1,
       so column 2 of the second row is 880 and column 4 is 1.5. */
    SdifFReadOneRow(file);
    SdifFReadOneRow(file);
    check(SdifFCurrOneRowCol(file, 2) == 880.0 && SdifFCurrOneRowCol(file, 4) == 1.5,
          "second row");
    SdifFClose(file);
  }
  SdifGenKill();
  if (failures == 0)
    printf("ok: C-style library from C\n");
  return failures == 0 ? 0 : 1;
}

/* Loads the shared C-style library at run time and calls it through
 * symbols looked up by their plain names, as a foreign-function interface
 * does: writes a file holding only the general header and checks its format.
 *   ffi_load <libsdif.so> <file.sdif> */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

typedef void (*GenInitF)(const char *);
typedef void (*GenKillF)(void);
typedef void *(*OpenF)(const char *, int);
typedef size_t (*WriteHeaderF)(void *);
typedef void (*CloseF)(void *);
typedef int (*CheckF)(const char *);

/* An object pointer from dlsym as a function pointer (POSIX allows it). */
#define LOOKUP(type, name) ((type)(uintptr_t)dlsym(lib, name))

int main(int argc, char **argv)
{
  void *lib;
  GenInitF genInit;
  GenKillF genKill;
  OpenF open;
  WriteHeaderF writeHeader;
  CloseF close;
  CheckF check;
  void *file;
  int isSdif;

  if (argc != 3) {
    fprintf(stderr, "usage: ffi_load <libsdif.so> <file.sdif>\n");
    return 2;
  }
  lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    printf("failed: dlopen: %s\n", dlerror());
    return 1;
  }
  genInit = LOOKUP(GenInitF, "SdifGenInit");
  genKill = LOOKUP(GenKillF, "SdifGenKill");
  open = LOOKUP(OpenF, "SdifFOpen");
  writeHeader = LOOKUP(WriteHeaderF, "SdifFWriteGeneralHeader");
  close = LOOKUP(CloseF, "SdifFClose");
  check = LOOKUP(CheckF, "SdifCheckFileFormat");
  if (!genInit || !genKill || !open || !writeHeader || !close || !check) {
    printf("failed: a function is missing\n");
    return 1;
  }
  genInit("");
  file = open(argv[2], 1 /* eModeWrite */);
  if (file == NULL || writeHeader(file) != 16) {
    printf("failed: writing %s\n", argv[2]);
    return 1;
  }
  close(file);
  isSdif = check(argv[2]);
  genKill();
  dlclose(lib);
  if (isSdif != 1) {
    printf("failed: %s is no SDIF file\n", argv[2]);
    return 1;
  }
  printf("ok: loaded %s by name\n", argv[1]);
  return 0;
}

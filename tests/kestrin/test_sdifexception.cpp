/*
 * Checks how error reports of the C library turn into C++ exceptions. A report passes through
 * gSdifErrorFunc to ExceptionThrower, which picks a class by the error tag and throws; the tests
 * either call it directly or provoke a report inside the library. They compare the exact class,
 * its base groups and the stored fields, and confirm that the library still works after a throw.
 * The library's state is global, so the test that stops it starts it again before it ends.
 */
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "test_kestrin_support.h"

using namespace Kestrin;

namespace {

struct TagCase {
  int tag;
  std::type_info const* cls;
  // Kept beside cls because an equal typeid says nothing about the bases a handler may catch by.
  bool (*inGroup)(SDIFException const&);  // the class's nearest group
};

template <class G>
bool isA(SDIFException const& e) {
  // The pointer form gives null for an unrelated class, where the reference form would throw.
  return dynamic_cast<G const*>(&e) != nullptr;
}

// Calls ExceptionThrower and returns what it threw.
template <class F>
void withThrown(F check, int tag, SdifErrorLevelE level = eLevelError,
                char const* message = "composed", SdifFileT* file = nullptr) {
  try {
    // If this call returned normally, check would not run and nothing would fail here, so a caller
    // that must see a throw sets a flag inside check.
    ExceptionThrower(tag, level, message, file, nullptr, "SdifModule.cpp", 42);
  } catch (SDIFException const& e) {
    check(e);
    return;
  } catch (...) {
    ADD_FAILURE() << "tag " << tag << " threw outside the family";
    return;
  }
}

}  // namespace

TEST(ExceptionThrower, MapsEveryTagToItsClass) {
  TagCase const cases[] = {
      {eErrEof, &typeid(SDIFEof), isA<SDIFReading>},
      {eErrReDefined, &typeid(SDIFReDefined), isA<SDIFAsciiChunkError>},
      {eErrUnDefined, &typeid(SDIFUnDefined), isA<SDIFAsciiChunkError>},
      {eErrBadHeader, &typeid(SDIFBadHeader), isA<SDIFHeaderError>},
      {eErrBadMode, &typeid(SDIFBadMode), isA<SDIFOpeningError>},
      {eErrBadStdFile, &typeid(SDIFBadStdFile), isA<SDIFOpeningError>},
      {eErrReadWriteOnSameFile, &typeid(SDIFReadWriteOnSameFile), isA<SDIFOpeningError>},
      {eErrBadFormatVersion, &typeid(SDIFBadFormatVersion), isA<SDIFHeaderError>},
      {eErrFreeNull, &typeid(SDIFFreeNull), isA<SDIFMemoryError>},
      {eErrAllocFail, &typeid(SDIFAllocFail), isA<SDIFMemoryError>},
      {eErrArrayPosition, &typeid(SDIFArrayPosition), isA<SDIFMatrixDataError>},
      {eErrNotInDataTypeUnion, &typeid(SDIFNotInDataTypeUnion), isA<SDIFMatrixDataError>},
      {eErrTokenLength, &typeid(SDIFTokenLength), isA<SDIFTextReadingError>},
      // Any other tag: the root class itself.
      {eErrWarningUnknown, &typeid(SDIFException), isA<std::exception>},
      {eErrNotFound, &typeid(SDIFException), isA<std::exception>},
      {eErrFileNotFound, &typeid(SDIFException), isA<std::exception>},
      {99, &typeid(SDIFException), isA<std::exception>},
  };
  for (TagCase const& c : cases) {
    bool thrown = false;
    withThrown(
        [&](SDIFException const& e) {
          thrown = true;
          // On a reference to a polymorphic class, typeid gives the class actually thrown, so
          // neither a base nor a derived class of the expected one passes.
          EXPECT_EQ(typeid(e), *c.cls) << "tag " << c.tag;
          EXPECT_TRUE(c.inGroup(e)) << "tag " << c.tag;
          EXPECT_EQ(e.GetErrorNumber(), c.tag);
        },
        c.tag);
    EXPECT_TRUE(thrown) << "tag " << c.tag;
  }
}

TEST(ExceptionThrower, KeepsEveryFieldAsOwnCopies) {
  char message[] = "the composed text";
  // An invented address is enough here, because the test only compares the pointer and never reads
  // a file through it.
  SdifFileT* const fakeFile = reinterpret_cast<SdifFileT*>(0x1234);
  try {
    ExceptionThrower(eErrEof, eLevelFatal, message, fakeFile, nullptr, "SdifFRead.cpp", 77);
  } catch (SDIFEof const& e) {
    // Changing the caller's buffer after the throw shows that what() does not point into it. The
    // new text is shorter than the old one, so it fits.
    std::strcpy(message, "overwritten");
    EXPECT_STREQ(e.what(), "the composed text");
    EXPECT_EQ(e.GetLevel(), eLevelFatal);
    EXPECT_EQ(e.GetFile(), fakeFile);
    EXPECT_EQ(e.GetSourceFile(), "SdifFRead.cpp");
    EXPECT_EQ(e.GetSourceLine(), 77);
    // Caught through each of its groups as well.
    EXPECT_NO_THROW({
      try { throw e; } catch (SDIFReading const&) {}
      try { throw e; } catch (SDIFFileError const&) {}
      try { throw e; } catch (std::exception const&) {}
    });
  }
}

TEST(SDIFException, NullTextsGiveEmptyStrings) {
  TypeError e(eLevelError, nullptr, nullptr, 0, nullptr, 0);
  EXPECT_STREQ(e.what(), "");
  EXPECT_EQ(e.GetSourceFile(), "");
  EXPECT_EQ(e.GetSourceLine(), 0);
}

TEST(ExceptionThrower, LibraryReportsArriveWithTheComposedMessage) {
  // A warning is delivered to the warning function: no exception.
  EXPECT_NO_THROW(SdifFError(nullptr, eErrFileNotFound, "missing.sdif", __FILE__, __LINE__));
  try {
    // This tag is reported as fatal, so the same entry point throws instead of returning, and
    // what() holds the library's text with the user text in quotes.
    SdifFError(nullptr, eErrArrayPosition, "somewhere", __FILE__, __LINE__);
    FAIL() << "a fatal report must throw";
  } catch (SDIFArrayPosition const& e) {
    EXPECT_EQ(e.GetErrorNumber(), eErrArrayPosition);
    EXPECT_EQ(e.GetLevel(), eLevelFatal);
    EXPECT_EQ(e.GetFile(), nullptr);
    std::string const text = e.what();
    EXPECT_NE(text.find("*Sdif* Fatal Error 23"), std::string::npos) << text;
    EXPECT_NE(text.find("Attempt to access to a non-existing square in an array : 'somewhere'"),
              std::string::npos)
        << text;
  }
}

TEST(ExceptionThrower, EndOfFileWhileReadingIsRecordedAndRecoverable) {
  // A general header cut after 10 of its 16 bytes: the short read is reported.
  std::string const path = ktest::TempPath("exc_truncated.sdif");
  {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // The length is passed explicitly because the bytes contain zeros, where a string function
    // would stop.
    std::fwrite("SDIF\0\0\0\x08\0\0", 1, 10, out);
    std::fclose(out);
  }
  SdifFileT* in = SdifFOpen(path.c_str(), eModeRead);
  ASSERT_NE(in, nullptr);
  try {
    SdifFReadGeneralHeader(in);
    FAIL() << "a short read must throw";
  } catch (SDIFReading const& e) {
    // The handler catches by the group, and typeid shows that the object is still of its derived
    // class.
    EXPECT_EQ(typeid(e), typeid(SDIFEof));
    EXPECT_EQ(e.GetErrorNumber(), eErrEof);
    EXPECT_EQ(e.GetFile(), in);
    EXPECT_EQ(SdifFLastErrorTag(in), eErrEof);
  }
  // The throw leaves the file handle open, so it still has to be closed here.
  SdifFClose(in);

  // The library goes on working.
  std::string const good = ktest::TempPath("exc_good.sdif");
  SdifFileT* out = ktest::CreateTestFile(good);
  ASSERT_NE(out, nullptr);
  SdifFClose(out);
  SdifFileT* again = ktest::OpenTestFile(good);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(SdifFCurrSignature(again), 0u);
  SdifFClose(again);
}

TEST(KestrinInit, StartsOnceAndReinstallsTheCallback) {
  // The test environment has started the library already.
  EXPECT_FALSE(KestrinInit(""));
  // Installing another callback first shows that KestrinInit puts ExceptionThrower back even when
  // it returns false because the library is already running.
  SdifSetErrorFunc(SdifDefaultErrorFunc);
  EXPECT_FALSE(KestrinInit(std::string()));
  EXPECT_EQ(gSdifErrorFunc, &ExceptionThrower);

  // Ending clears the initialised flag but leaves the callback in place. The next KestrinInit
  // therefore returns true, and the one after it false again.
  KestrinEnd();
  EXPECT_EQ(gSdifInitialised, 0);
  EXPECT_EQ(gSdifErrorFunc, &ExceptionThrower);
  EXPECT_TRUE(KestrinInit(std::string()));
  EXPECT_FALSE(KestrinInit(""));
  // An empty name starts with the default predefined types.
  ASSERT_NE(gSdifPredefinedTypes, nullptr);
  EXPECT_NE(SdifGetMatrixType(gSdifPredefinedTypes->MatrixTypesTable, ktest::Sig("1TRC")),
            nullptr);
}

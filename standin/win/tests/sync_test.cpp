#include "win/sync.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "test_machine.h"
#include "win/last_error.h"

using namespace win;

namespace {

// CreateMutexW's handle and its last error, the handle closed again.
DWORD CreateError(const char16_t* name) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  // Taken before CloseHandle runs, so the value is CreateMutexW's own and not the close's.
  const DWORD error = GetLastError();
  if (mutex != nullptr) {
    EXPECT_TRUE(CloseHandle(mutex));
  }
  // 0xFFFFFFFF stands for a failed creation, so a failure never compares equal to ERROR_SUCCESS or
  // ERROR_ALREADY_EXISTS.
  return mutex != nullptr ? error : 0xFFFFFFFF;
}

TEST(NamedMutex, ASecondHandleFindsItUntilTheLastIsClosed) {
  svtest::TestMachine machine;
  HANDLE first = CreateMutexW(nullptr, FALSE, u"readystep");
  ASSERT_NE(first, nullptr);
  // The first creator of a name sees ERROR_SUCCESS; a second CreateMutexW gets its own handle to
  // the same mutex together with ERROR_ALREADY_EXISTS.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateMutexW(nullptr, FALSE, u"readystep");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_EQ(CreateError(u"readystep"), ERROR_ALREADY_EXISTS);  // second still holds it
  EXPECT_TRUE(CloseHandle(second));
  // With both handles closed the name is free, so the next creation is a first one again.
  EXPECT_EQ(CreateError(u"readystep"), ERROR_SUCCESS);
  // A handle already closed is refused with ERROR_INVALID_HANDLE and is not reused.
  EXPECT_FALSE(CloseHandle(second));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(NamedMutex, NamesAndNamespaces) {
  svtest::TestMachine machine;
  HANDLE held = CreateMutexW(nullptr, FALSE, u"Sonavault readystep");
  ASSERT_NE(held, nullptr);
  struct Case {
    const char16_t* name;
    DWORD error;
  };
  // Each name is probed while held stays open: the Local prefix reaches the held object, while
  // Global, another case or an escaped space each make a distinct name.
  const Case cases[] = {
      {u"Sonavault readystep", ERROR_ALREADY_EXISTS},
      {u"Local\\Sonavault readystep", ERROR_ALREADY_EXISTS},
      {u"Global\\Sonavault readystep", ERROR_SUCCESS},
      {u"sonavault readystep", ERROR_SUCCESS},  // names keep their case
      {u"Sonavault%0020readystep", ERROR_SUCCESS},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Labels a failure with the index of its case.
    SCOPED_TRACE(i);
    EXPECT_EQ(CreateError(cases[i].name), cases[i].error);
  }
  EXPECT_TRUE(CloseHandle(held));
}

TEST(NamedMutex, RefusesWhatItCannotBe) {
  svtest::TestMachine machine;
  // Asking for initial ownership (TRUE) is refused with ERROR_NOT_SUPPORTED.
  EXPECT_EQ(CreateMutexW(nullptr, TRUE, u"x"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // A backslash that is not a namespace prefix makes the name a path, which is not found.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"a\\b"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // 261 characters is refused, while 260 below are accepted, so the limit falls between the two.
  const std::u16string tooLong(261, u'm');
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, tooLong.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  // Long names that differ only at the end are two mutexes.
  std::u16string a(260, u'm'), b = a;
  b.back() = u'n';
  HANDLE held = CreateMutexW(nullptr, FALSE, a.c_str());
  ASSERT_NE(held, nullptr);
  // b is probed while only a is held, so its ERROR_SUCCESS shows that all 260 characters are
  // compared.
  EXPECT_EQ(CreateError(b.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(CreateError(a.c_str()), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(CloseHandle(held));
  // Unnamed mutexes never meet.
  HANDLE unnamed = CreateMutexW(nullptr, FALSE, nullptr);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(CreateError(nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(CloseHandle(unnamed));
}

TEST(NamedMutex, TheEndOfTheHoldingProcessReleasesIt) {
  svtest::TestMachine machine;
  // ready carries the child's report that it created the name; finish keeps the child alive,
  // holding the name, until the parent has probed it.
  int ready[2], finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child answers 'y' only if it was the first creator, then blocks on finish so the name
  // stays held.
  if (child == 0) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"readystep");
    char answer = mutex != nullptr && GetLastError() == ERROR_SUCCESS ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    (void)!::read(finish[0], &answer, 1);
    ::_exit(0);  // without closing the handle
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  // While the child is blocked, its open handle keeps the name taken for the parent as well.
  EXPECT_EQ(CreateError(u"readystep"), ERROR_ALREADY_EXISTS);
  ASSERT_EQ(::write(finish[1], "x", 1), 1);
  int status = 0;
  // Once waitpid returns, the child has exited without closing its handle, and the name must be
  // free again.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(CreateError(u"readystep"), ERROR_SUCCESS);
  for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);
}

}  // namespace

// A library with a known export table, for check_exports_test.sh: a C name,
// a free C++ function whose parameter list holds a '*', one class whose
// members a table may give as a wildcard, and a class whose name starts
// with that one's, which the wildcard must not excuse.
#define FIXTURE_EXPORT __attribute__((visibility("default")))

extern "C" FIXTURE_EXPORT int FixtureOpen() { return 1; }

FIXTURE_EXPORT int FixtureCount(int* items) { return items ? *items : 0; }

class FIXTURE_EXPORT CFixtureSession {
 public:
  int Open();
  int Close(int* code);
};
int CFixtureSession::Open() { return 2; }
int CFixtureSession::Close(int* code) { return code ? *code : 3; }

class FIXTURE_EXPORT CFixtureSessionPool {
 public:
  int Size();
};
int CFixtureSessionPool::Size() { return 4; }

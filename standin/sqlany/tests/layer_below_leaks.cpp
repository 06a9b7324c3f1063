// What the layers below the driver lose themselves, which the driver cannot
// free: psqlODBC (13.02) loses a result each time a prepared statement fails
// at the server, and the driver manager a FILEDSN it cannot read.
// LeakSanitizer leaves their own allocations out of its report in the
// programs that use the driver this way (its stacks end in them: neither is
// built with frame pointers); everything else it checks.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:psqlodbcw.so\nleak:libodbc.so\n";
}

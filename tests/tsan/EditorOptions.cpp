// Linked into the editor of the ThreadSanitizer build only. A report in an editor that a test runs
// as a child still goes to its standard error, but its exit code stays the editor's own, which the
// test checks; the options of TSAN_OPTIONS (the suppressions) still apply on top.
extern "C" const char* __tsan_default_options() { return "exitcode=0"; }

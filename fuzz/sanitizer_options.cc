// AddressSanitizer's defaults for the fuzzers; ASAN_OPTIONS still overrides
// them. An input allocates some ten kilobytes, so a quarantine of 16 MiB
// still holds freed memory back for many inputs and catches any use of it
// within one. With the default of 256 MiB the child visitor fuzzer kept
// mapping and faulting in fresh pages: with 16 MiB it runs 1.6 times as
// many inputs per second of processor time, in 75 MB instead of 490.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16";
}

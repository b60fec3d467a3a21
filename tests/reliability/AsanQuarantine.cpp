// Freed blocks wait in AddressSanitizer's quarantine (256 MB by default) and
// would read as growth; keep it small so that the memory figures of these
// tests mean something. Options given in ASAN_OPTIONS still take precedence.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

// Preloaded into kel_cut by bench_cut (LD_PRELOAD): fdatasync and fsync
// return at once, so the cut can be timed without its syncs against itself
// with them. Nothing else is changed.
extern "C" int fdatasync(int) { return 0; }
extern "C" int fsync(int) { return 0; }

// Start-up timing for the start-up benchmark: with TARNWICK_BENCH_TRACE=1 the
// installer writes a line per phase it reaches; otherwise nothing happens.
#pragma once

// Writes "start-up <phase> <ns>" to stderr (wall clock in nanoseconds, so a
// script can take it against its own start time) when the trace is on. Any
// thread; phase names hold no spaces.
void TraceStartUp(const char* phase);

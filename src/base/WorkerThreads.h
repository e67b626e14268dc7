// How many threads a run keeps busy: 1 does every step on the calling thread; 2 lets independent
// work of a step run beside it: the extraction's figures applied to the report rows while the next
// records are read, a workbook's large parts deflated while the next rows are produced, the report
// rows taken out of their spill store while the rows before them are written to RPTRX, and the CSV
// lines made and written while the next records are read. The default is
// 2 where the machine has two processors or more; the environment variable TARNO_THREADS (1 or 2)
// or the command line's --threads sets it. The outputs are the same byte for byte either way.
#pragma once

namespace tarno {

// 1 or 2.
int WorkerThreads();
// Values below 1 mean 1, above 2 mean 2.
void SetWorkerThreads(int threads);
// Sets up the C library's allocator for the run's threads: two arenas, the calling thread's and
// one that the helper threads share (at most one runs beside the calling thread at a time). With
// one arena the two threads of an extraction waited for its lock: 456,000 futex calls and 8.2
// processor seconds for a 1,000-employee year to CSV, against 15,000 and 5.4 s with two. With one
// per thread (the library's default), each helper kept its own. Called first thing by the launcher
// and by the benchmarks that time whole runs.
void ConfigureAllocator();
// Hands the free pages of the memory allocator back to the system. Called when a helper thread
// has ended: the memory that thread's allocations used stays in an arena other than the calling
// thread's (the launcher allows two), free but still counted in the process's size, for the rest
// of the run.
void ReleaseFreeMemory();

}  // namespace tarno

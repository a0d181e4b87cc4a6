// Scheduling order of the threads of one task: background reads that no
// one waits for yet step back, so that the read the task ends waiting for
// gets the processor first on a machine with fewer cores than threads.
#pragma once

namespace scrivel {

// Lowers the scheduling priority of the calling thread by a few steps
// (Linux keeps the nice value per thread) and marks it as batch work, which
// does not take the processor from a running thread each time it wakes from
// a read; threads it starts afterwards inherit both. It keeps a fair share
// against other programs. Only the order of the work changes, never its
// result: a system that declines leaves the thread as it was.
void RunBehindOtherThreads();

}  // namespace scrivel

#pragma once

#include <cstddef>
#include <functional>

namespace tavro {

// Helper threads kept for the life of the process and shared by every parallel walk and
// search. Starting and ending threads for each search cost more than the search itself on a
// small folder: every thread that ends hands its used stack back to the system, and that
// interrupts every processor the process runs on.
//
// Runs `body` on the calling thread and at the same time on up to `helpers` helper threads,
// and returns once every run of it has returned. Helpers that have not started by the time the
// caller's own run returns are not started at all, so `body` must be written so that any
// number of runs, one at least, does all the work: each run takes work from shared state until
// none is left. A run on a helper that throws is logged ("Unhandled in worker: ...").
void run_alongside(unsigned helpers, const std::function<void()>& body);

// Calls job(0) ... job(count - 1) on the calling thread and up to `helpers` helper threads,
// each index once, and returns when all are done. The job must not throw.
void for_each_index(std::size_t count, unsigned helpers, const std::function<void(std::size_t)>& job);

}  // namespace tavro

#pragma once

#include <functional>
#include <string>
#include <thread>

namespace tavro {

// Starts a thread whose uncaught failures are written to the error log as
// "Unhandled in {name}: {report}"; such a thread simply ends, the process goes on.
std::thread start_thread(std::string name, std::function<void()> body);

// Runs at the start of every thread that start_thread (and so every TaskGroup) starts, before
// its body: the platform's crash hooks use it to give each thread what they need (an alternate
// signal stack, so that even a stack overflow is reported). Set once, before threads start.
using ThreadStartHook = void (*)();
void set_thread_start_hook(ThreadStartHook hook);

// Runs body as start_thread would, on the calling thread.
void run_guarded(const std::string& name, const std::function<void()>& body);

}  // namespace tavro

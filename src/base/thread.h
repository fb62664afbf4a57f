#pragma once

#include <functional>
#include <string>
#include <thread>

namespace tavro {

// Starts a thread whose uncaught failures are written to the error log as
// "Unhandled in {name}: {report}"; such a thread simply ends, the process goes on.
std::thread start_thread(std::string name, std::function<void()> body);

// Runs body as start_thread would, on the calling thread.
void run_guarded(const std::string& name, const std::function<void()>& body);

}  // namespace tavro

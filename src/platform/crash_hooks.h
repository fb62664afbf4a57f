#pragma once

namespace tavro::platform {

// Writes every failure nobody handled to the error log and shows nothing to the user:
// an exception that escapes the main thread ("Unhandled: ..." with the stack of the throw) and a
// fatal signal, a stack overflow included: the calling thread and every thread started through
// start_thread get an alternate signal stack for the report. Threads of ours catch their own
// failures (base/thread.h). Also records the stack of every throw so that reports can show where
// an exception came from. Ctrl+C is not a crash: it ends the process without an entry.
void install_crash_hooks();

// Keeps Ctrl+C and termination requests for wait_for_termination_request; call before any
// thread starts, so that every thread inherits it.
void block_termination_signals();
// Waits until the process is asked to end (Ctrl+C or a termination request).
void wait_for_termination_request();

}  // namespace tavro::platform

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavro {

// The process-wide error log: one UTF-8 file opened for appending that receives records of level
// error and above, one line each: "YYYY-MM-DD HH:MM:SS,mmm ERROR tavro: message". Until a file is
// set, records are dropped. Safe to call from any thread.
void set_error_log_file(const std::filesystem::path& path);
std::filesystem::path error_log_file();
void log_error(std::string_view message, std::string_view logger = "tavro");
void log_critical(std::string_view message, std::string_view logger = "tavro");

// "{type}: {what}" for the exception being handled, followed by the call stack of the throw when
// the platform recorded one. Call only inside a catch block.
std::string describe_current_exception();

// The platform may record the stack of every throw; this returns the last one of this thread.
using ThrowStackProvider = std::string (*)();
void set_throw_stack_provider(ThrowStackProvider provider);

}  // namespace tavro

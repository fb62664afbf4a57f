#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "assistant/http_client.h"
#include "assistant/model_client_prompt.h"
#include "base/json.h"
#include "base/result.h"
#include "platform/clock.h"

namespace tavro::assistant {

inline constexpr std::string_view OLLAMA_HOST = "127.0.0.1";
inline constexpr int OLLAMA_PORT = 11434;
inline constexpr std::string_view OLLAMA_MODEL = "qwen2.5:3b";
inline constexpr GenerateOptions OLLAMA_CHAT_OPTIONS{0.4, 150};
inline constexpr std::chrono::milliseconds OLLAMA_REQUEST_TIMEOUT{30'000};
inline constexpr std::chrono::milliseconds OLLAMA_PROBE_TIMEOUT{4'000};
inline constexpr std::chrono::seconds OLLAMA_PROBE_CACHE_S{20};

// Where the model server is and how long we wait for it. Tests point it at their own port.
struct ModelServerConfig {
  std::string host{OLLAMA_HOST};
  int port = OLLAMA_PORT;
  std::string model{OLLAMA_MODEL};
  std::chrono::milliseconds request_timeout = OLLAMA_REQUEST_TIMEOUT;
  std::chrono::milliseconds probe_timeout = OLLAMA_PROBE_TIMEOUT;
};

// What goes into a chat prompt besides the question. Each source may be missing (empty function)
// or fail: a missing or failing `ai_enabled` counts as enabled, a missing or failing text as empty.
// They are called from many threads at once, so they must be safe for that.
struct ModelSources {
  std::function<Result<std::string>()> ai_enabled{};  // the setting's text, "true" or "false"
  std::function<Result<std::string>()> knowledge{};   // the context text about this machine
  std::function<Result<std::string>()> user_facts{};  // the block of remembered facts
};

// The only link to the local model server. An absent server is the normal case: every failure
// is an absent answer or an "offline" status, never an error text. Safe to use from any number
// of threads; each request has its own connection.
class ModelClient {
 public:
  ModelClient(platform::Clock& clock, ModelSources sources, ModelServerConfig config = {});
  ModelClient(const ModelClient&) = delete;
  ModelClient& operator=(const ModelClient&) = delete;

  // False only when the ai_enabled setting reads "false" in any case.
  bool enabled() const;

  // One chat question. Absent when disabled (nothing is sent), unreachable, too slow or answered
  // with something unusable; an empty string when the model said only white space. `lang` is
  // accepted for the callers' sake and not sent.
  std::optional<std::string> ollama_chat(std::string_view message, std::string_view context = {},
                                         std::string_view lang = "en", std::span<const ChatTurn> history = {},
                                         std::stop_token stop = {});

  // A generation request with a prompt and options of the caller's own (the suggestions and
  // organizer summaries). Does not look at ai_enabled; the caller decides.
  std::optional<std::string> generate(std::string_view prompt, const GenerateOptions& options,
                                      std::stop_token stop = {});
  // The same, with the name of the model that answered.
  std::optional<GenerateReply> generate_reply(std::string_view prompt, const GenerateOptions& options,
                                              std::stop_token stop = {});

  // Asks the server's model list whether it is up and records the answer with the time.
  bool probe_ollama(std::stop_token stop = {});

  // "disabled", "online" or "offline". Probes when the status is unknown, older than
  // OLLAMA_PROBE_CACHE_S or offline, so it may block up to the probe time limit.
  std::string ai_status();
  // The bridge method's answer: {"status": ai_status()}.
  Json get_ai_status() { return Json{{"status", ai_status()}}; }

  // Unknown before the first probe.
  std::optional<bool> online() const;

  // Ends every request in flight and refuses new ones; for quit.
  void stop() { stop_all_.request_stop(); }

  const ModelServerConfig& config() const { return config_; }

 private:
  Result<HttpResponse> send(std::string_view path, const std::optional<std::string>& body,
                            std::chrono::milliseconds limit, std::stop_token stop);

  platform::Clock& clock_;
  const ModelSources sources_;
  const ModelServerConfig config_;
  std::stop_source stop_all_;
  // Written by probes on several threads without a lock; each field is read whole.
  std::atomic<int> online_{-1};  // -1 not yet known, 0 offline, 1 online
  std::atomic<std::int64_t> probed_at_ns_{0};
};

}  // namespace tavro::assistant

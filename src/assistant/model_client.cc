/*
 * Turns chat questions and status checks into HTTP requests to a local model server and folds
 * failures into an absent answer or an offline status. A chat question passes the ai_enabled
 * check, gathers its prompt texts from the sources and goes through generate and generate_reply to
 * send, which the status probe shares. Probes leave their result in two atomics that ai_status and
 * online read without a lock.
 */
#include "assistant/model_client.h"

#include "base/text.h"

namespace tavro::assistant {

namespace {

// An empty function, a failed Result and an exception all end as empty text, so one bad source
// cannot stop a chat question.
std::string text_or_empty(const std::function<Result<std::string>()>& source) {
  if (!source) return {};
  try {
    auto text = source();
    return text ? std::move(*text) : std::string();
  } catch (...) {
    return {};  // a source that cannot be read only makes the prompt poorer
  }
}

}  // namespace

ModelClient::ModelClient(platform::Clock& clock, ModelSources sources, ModelServerConfig config)
    : clock_(clock), sources_(std::move(sources)), config_(std::move(config)) {}

bool ModelClient::enabled() const {
  if (!sources_.ai_enabled) return true;
  try {
    auto value = sources_.ai_enabled();
    // Compared without trimming: "FALSE" switches the model off, while " false", "0" or a failed
    // read leave it on.
    return !value || ascii_lower(*value) != "false";
  } catch (...) {
    return true;
  }
}

std::optional<std::string> ModelClient::ollama_chat(std::string_view message, std::string_view context,
                                                    [[maybe_unused]] std::string_view lang,
                                                    std::span<const ChatTurn> history, std::stop_token stop) {
  if (!enabled()) return std::nullopt;
  const std::string knowledge = text_or_empty(sources_.knowledge);
  const std::string facts = text_or_empty(sources_.user_facts);
  return generate(build_chat_prompt(knowledge, facts, context, history, message), OLLAMA_CHAT_OPTIONS, std::move(stop));
}

std::optional<std::string> ModelClient::generate(std::string_view prompt, const GenerateOptions& options,
                                                 std::stop_token stop) {
  auto reply = generate_reply(prompt, options, std::move(stop));
  if (!reply) return std::nullopt;
  return std::move(reply->response);
}

std::optional<GenerateReply> ModelClient::generate_reply(std::string_view prompt, const GenerateOptions& options,
                                                         std::stop_token stop) {
  auto response =
      send("/api/generate", build_generate_body(config_.model, prompt, options), config_.request_timeout, stop);
  if (!response || response->status < 200 || response->status >= 300) return std::nullopt;
  return parse_generate_reply(response->body);
}

bool ModelClient::probe_ollama(std::stop_token stop) {
  auto response = send("/api/tags", std::nullopt, config_.probe_timeout, stop);
  const bool up = response && response->status >= 200 && response->status < 300;
  // Time first: a reader that sees the new flag also sees a time at least as new.
  probed_at_ns_.store(clock_.steady_now().time_since_epoch().count());
  online_.store(up ? 1 : 0);
  return up;
}

std::string ModelClient::ai_status() {
  if (!enabled()) return "disabled";
  // Read before the time, the mirror of the store order in probe_ollama. The other way round, a
  // fresh 1 could be paired with an old time and cost a needless probe.
  const int known = online_.load();
  const auto probed_at =
      std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(probed_at_ns_.load()));
  // After a probe at 100 s, an online answer is reused up to and including 120 s. The initial time
  // of 0 does no harm, because online_ is still -1 then.
  const bool stale = clock_.steady_now() - probed_at > OLLAMA_PROBE_CACHE_S;
  // Only an online answer is reused, so a server started later is noticed on the next call.
  if (known == 1 && !stale) return "online";
  return probe_ollama() ? "online" : "offline";
}

std::optional<bool> ModelClient::online() const {
  const int known = online_.load();
  if (known < 0) return std::nullopt;
  return known == 1;
}

Result<HttpResponse> ModelClient::send(std::string_view path, const std::optional<std::string>& body,
                                       std::chrono::milliseconds limit, std::stop_token stop) {
  // Either a stop of the caller's or a quit of the whole client ends the request.
  std::stop_source merged;
  // Both callbacks refer to merged, so they are declared after it and unregistered before it is
  // destroyed. If a token is already stopped, its callback runs right here and the request gets a
  // stopped token from the start.
  std::stop_callback on_quit(stop_all_.get_token(), [&merged] { merged.request_stop(); });
  std::stop_callback on_caller(stop, [&merged] { merged.request_stop(); });
  const std::string url = "http://" + config_.host + ":" + std::to_string(config_.port) + std::string(path);
  const HttpLimits limits{limit, limit};
  return body ? http_post_json(url, *body, limits, merged.get_token()) : http_get(url, limits, merged.get_token());
}

}  // namespace tavro::assistant

// The file organizer's bridge methods, the Downloads summary of the scan, and the folder picker.
#include "app/agent_api.h"
#include "app/file_tools.h"
#include "assistant/model_client.h"
#include "files/organizer.h"
#include "files/organizer_folders.h"
#include "files/organizer_scan.h"
#include "scan/protected_roots.h"

namespace tavro::app {

namespace fs = std::filesystem;

namespace {

// The organizer summary's own options; the request form is the chat's.
constexpr assistant::GenerateOptions ORGANIZE_SUMMARY_OPTIONS{0.3, 120};

// An unexpected failure of a method becomes its own fallback answer.
template <class Fn>
Json or_fallback(Fn&& fn, Json fallback, const char* key) {
  try {
    return fn();
  } catch (const BridgeError&) {
    // BridgeError is also a std::exception, so without this clause the one below would turn it
    // into a fallback answer.
    throw;  // wrong arguments are the bridge's answer
  } catch (const std::exception& e) {
    // The key names the field that takes the message; a null key leaves the failure unexplained in
    // the answer. The fallback was taken by value, so it can be changed here.
    if (key) fallback[key] = e.what();
    return fallback;
  }
}

}  // namespace

// Builds the organizer from the platform services and a callback that asks the model. It must run
// before summarize_downloads or an organizer method is called, because they dereference organizer_
// without a test. The callback captures this object and reads model_ at the time of each prompt.
void AgentAPI::make_organizer() {
  files::OrganizerConfig config{
      services_.paths.logs / "organizer",
      scan::ProtectedRoots::for_platform(services_.platform.env, services_.platform.folders),
      services_.platform.clock,
      [this](const std::string& prompt) -> std::optional<files::ModelReply> {
        auto reply = model_->generate_reply(prompt, ORGANIZE_SUMMARY_OPTIONS);
        // No reply from the model is an ordinary outcome here, passed on as an absent value and
        // not as an exception.
        if (!reply) return std::nullopt;
        return files::ModelReply{std::move(reply->response), reply->model.value_or("")};
      }};
  organizer_ = std::make_unique<files::Organizer>(std::move(config));
}

// Uses the same folder scan as scan_organize but has no fallback: an exception from the scan goes
// on to the caller.
std::optional<Json> AgentAPI::summarize_downloads(const fs::path& folder) {
  return files::downloads_summary(organizer_->scan_folder(folder));
}

void AgentAPI::add_organizer_methods() {
  methods_.add("scan_organize", {{"folder", std::nullopt}}, [this](const MethodArgs& a) {
    // A JSON text may contain a NUL character, while system calls end a path at the first one:
    // "/data/a", NUL, "b" would be taken as "/data/a". Such a path is therefore turned away before
    // the organizer sees it.
    if (has_nul(a.text(0))) return Json{{"error", NUL_IN_PATH}, {"categories", Json::object()}};
    return or_fallback([&] { return organizer_->scan_folder(a.text(0)); }, Json{{"categories", Json::object()}},
                       "error");
  });
  methods_.add("apply_organize", {{"folder", std::nullopt}, {"category", std::nullopt}, {"file_paths", Json::array()}},
               [this](const MethodArgs& a) {
                 // The message of a failure belongs in the "errors" list here, not in a field of
                 // its own, so this method builds its answer without or_fallback.
                 const Json fallback{{"moved", 0}, {"failed", 0}, {"errors", Json::array()}};
                 // The arguments are read outside the try block, so a wrong type goes to the
                 // bridge as a BridgeError and does not end up in "errors". When "file_paths" is
                 // left out, the organizer gets an empty list.
                 const fs::path folder = a.text(0);
                 const std::string category = a.text(1);
                 const Json& files = a.array(2);
                 if (has_nul(a.text(0))) {
                   Json out = fallback;
                   out["errors"].push_back(NUL_IN_PATH);
                   return out;
                 }
                 try {
                   return organizer_->organize_category(folder, category, files);
                 } catch (const std::exception& e) {
                   Json out = fallback;
                   out["errors"].push_back(e.what());
                   return out;
                 }
               });
  methods_.add("get_organize_progress", {}, [this](const MethodArgs&) { return organizer_->progress(); });
  methods_.add("undo_organize", {{"folder", std::nullopt}}, [this](const MethodArgs& a) {
    // Refused in the same form as a failed undo, so the page has one kind of answer to handle.
    if (has_nul(a.text(0))) return Json{{"ok", false}, {"msg", NUL_IN_PATH}};
    return or_fallback([&] { return organizer_->undo_last_session(a.text(0)); }, Json{{"ok", false}}, "msg");
  });
  methods_.add("get_organize_history", {{"folder", std::nullopt}}, [this](const MethodArgs& a) {
    if (has_nul(a.text(0))) return Json{{"sessions", Json::array()}, {"error", NUL_IN_PATH}};
    return or_fallback([&] { return organizer_->get_organize_history(a.text(0)); }, Json{{"sessions", Json::array()}},
                       "error");
  });
  methods_.add("get_organize_ai", {{"scan_result", Json::object()}, {"lang", Json("en")}}, [this](const MethodArgs& a) {
    // A null language means "en", the same as leaving it out. A failure gives an empty summary and
    // model name with no message, because the key is null.
    return or_fallback(
        [&] { return organizer_->get_organize_summary(a.at(0), a.is_null(1) ? std::string("en") : a.text(1)); },
        Json{{"summary", ""}, {"model", ""}}, nullptr);
  });
  methods_.add("get_known_folders", {}, [this](const MethodArgs&) {
    return files::known_folders(services_.platform.env, services_.platform.folders);
  });
  methods_.add("get_default_org_folder", {},
               [this](const MethodArgs&) { return Json(services_.platform.folders.downloads().string()); });
  methods_.add("browse_folder", {}, [this](const MethodArgs&) -> Json {
    // The pointer is loaded once, so the null test and the call below use the same value even if
    // window_ is changed meanwhile. Browser mode sets it back to null before its server stops.
    PushTarget* window = window_.load();
    if (!window) return nullptr;
    try {
      // When nothing was picked, control falls through to the null at the end, which is also the
      // answer when there is no window.
      if (auto picked = window->choose_folder(services_.platform.folders.downloads())) return picked->string();
    } catch (...) {
      // Any failure of the dialog answers as a cancel would.
    }
    return nullptr;
  });
}

}  // namespace tavro::app

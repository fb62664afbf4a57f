// Any bytes as a message from a page, on either transport: the browser-mode call handler (the
// body of POST /api/call, without the network) and the desktop message handler. Both must
// answer without a crash, a hang or a sanitizer report; every call they take is answered once,
// and every answer can be written out. The methods behind them are the real settings methods
// over a database file (so the settings checks are fuzzed too) and methods that take every kind
// of argument the bridge checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <unistd.h>

#include "app/browser_server.h"
#include "app/desktop_bridge.h"
#include "app/settings_methods.h"
#include "fakes/fake_platform.h"
#include "storage/database.h"

namespace {

using namespace tavro;

struct Bridge {
  fakes::FakeClock clock;
  fakes::FakeRandom random;
  std::filesystem::path folder;
  std::unique_ptr<storage::Database> db;
  app::MethodTable methods;

  Bridge() {
    // Memory-backed when it can be: every save commits.
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    folder = base / ("tavro-bridge-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto opened = storage::Database::open(folder / "fuzz.db", clock, random);
    if (!opened) std::abort();
    db = std::make_unique<storage::Database>(std::move(*opened));
    app::add_settings_methods(methods, *db);
    methods.add("echo", {{"value", Json(nullptr)}}, [](const app::MethodArgs& a) { return a.at(0); });
    methods.add("typed",
                {{"text", std::nullopt},
                 {"maybe", Json(nullptr)},
                 {"flag", Json(false)},
                 {"count", Json(10)},
                 {"ratio", Json(0.5)},
                 {"record", Json::object()},
                 {"list", Json::array()}},
                [](const app::MethodArgs& a) {
                  return Json{{"text", a.text(0)},     {"maybe", a.optional_text(1).value_or("")},
                              {"flag", a.boolean(2)},  {"count", a.integer(3)},
                              {"ratio", a.number(4)},  {"keys", a.object(5).size()},
                              {"items", a.array(6).size()}};
                });
  }
  ~Bridge() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  void call(std::string method, Json args, std::function<void(app::CallResult)> done) const {
    done(methods.call(method, args));
  }
};

Bridge& bridge() {
  static Bridge b;
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Bridge& b = bridge();
  const app::BridgeCaller caller = [&b](std::string method, Json args, std::function<void(app::CallResult)> done) {
    b.call(std::move(method), std::move(args), std::move(done));
  };
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The first byte picks the transport: "d" the desktop message handler, anything else browser mode.
  if (data[0] != 'd') {
    const app::CallAnswer answer = app::answer_call_body(caller, text);
    if (answer.status != 200 && answer.status != 400 && answer.status != 413) std::abort();
    if (!answer.body.is_object() || !answer.body.contains("ok")) std::abort();
    if (answer.status != 200 && answer.body["ok"] != false) std::abort();
    (void)to_json_text(answer.body);
  } else {
    int replies = 0;
    app::take_window_message(caller, text, [&replies](const Json& id, const std::string&, app::CallResult r) {
      ++replies;
      if (app::reply_script(id, r).empty()) std::abort();
    });
    if (replies > 1) std::abort();
  }
  return 0;
}

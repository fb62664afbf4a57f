#pragma once

#include <httplib.h>

#include <stdexcept>

#include "app/browser_server.h"
#include "app_fixture.h"

namespace tavro::app {

// The real browser-mode server on a free loopback port, over the app fixture's facade.
struct ServerFixture : AppFixture {
  BrowserServer server{*api, os.random, "<html>main page</html>", "<html>hud</html>"};
  int port = 0;

  ServerFixture() {
    auto started = server.start({0, true});
    if (!started) throw std::runtime_error(started.error().message);
    port = *started;
    api->set_window(&server.push_target());
  }
  ~ServerFixture() { api->set_window(nullptr); }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(5, 0);
    return c;
  }
  httplib::Headers auth(httplib::Headers extra = {}) {
    extra.emplace("X-Tavro-Token", server.token());
    return extra;
  }
};

}  // namespace tavro::app

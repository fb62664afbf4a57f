// The entry routine: load phase, then the run phase in browser mode until asked to end.
#include <cstdio>
#include <iostream>

#include "app/agent_api.h"
#include "app/browser_server.h"
#include "app/command_line.h"
#include "app/startup.h"
#include "base/error_log.h"
#include "platform/crash_hooks.h"
#include "platform/linux/linux_platform.h"
#include "storage/database.h"
#include "storage/product.h"

namespace {

int run(int argc, char** argv) {
  using namespace tavro;
  auto cl = app::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (!cl) {
    std::cerr << cl.error().message << "\n" << app::USAGE;
    return 2;
  }
  if (cl->help) {
    std::cout << app::USAGE;
    return 0;
  }
  if (cl->version) {
    std::cout << APP_NAME << " " << APP_VERSION << "\n";
    return 0;
  }

  platform::block_termination_signals();
  platform::install_crash_hooks();
  platform::LinuxPlatform linux_platform;
  platform::Platform& os = linux_platform.services();

  auto loaded = app::run_load_phase(os);
  if (!loaded) {
    log_error("Unhandled: " + loaded.error().message);
    std::cerr << "Tavro could not start: " << loaded.error().message << "\n";
    return 1;
  }

  app::AgentAPI api(os, *loaded->db, loaded->paths);
  app::BrowserServer server(api, os.random, loaded->main_page, loaded->hud_page);
  const bool test_hooks = os.env.get("TAVRO_TEST_HOOKS").value_or("") == "1";
  auto port = server.start({cl->port, test_hooks});
  if (!port) {
    std::cerr << "Tavro could not start browser mode: " << port.error().message << "\n";
    return 1;
  }
  api.set_window(&server.push_target());
  std::cout << "Tavro is running in browser mode. Open " << server.address() << std::endl;

  platform::wait_for_termination_request();
  server.stop();
  api.set_window(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (...) {
    tavro::log_error("Unhandled: " + tavro::describe_current_exception());
    return 1;
  }
}

// Update check and self-update: the bridge methods and how this program is restarted.
#include <cstdlib>

#include "app/agent_api.h"
#include "app/update_service.h"
#include "platform/installation.h"
#include "storage/product.h"

namespace tavro::app {

// Sets up the self-update and exposes it to the bridge. It builds the configuration, hands
// UpdateService the two actions that touch the process itself (restart and exit), then registers
// three methods that forward to that one service. update_ is created before the methods are
// registered, because their handlers go through it on each call.
void AgentAPI::add_update_methods() {
  const platform::Environment& env = services_.platform.env;
  UpdateConfig config;
  config.website_url = std::string(WEBSITE_URL);
  config.manifest_url = config.website_url + "/version.json";
  config.tls.user_agent = std::string(APP_NAME) + "/" + std::string(APP_VERSION);
  config.updates_dir = services_.paths.updates;
  // Tests point the check at a loopback server whose certificate their own authority signed.
  if (env.get("TAVRO_TEST_HOOKS").value_or("") == "1") {
    if (auto url = env.get("TAVRO_UPDATE_MANIFEST_URL")) config.manifest_url = *url;
    if (auto ca = env.get("TAVRO_UPDATE_CA_FILE")) config.tls.ca_file = *ca;
  }
  // Runs long after this method has returned, so it captures references into services_ and no
  // local value.
  auto restart = [&launch = services_.launch, &env](const std::filesystem::path& program) {
    (void)restart_after_exit(launch, program, env.process_id());
  };
  // std::_Exit runs no destructors or exit handlers, so the service's exit thread can call it
  // without being joined by its own owner.
  update_ = std::make_unique<UpdateService>(std::move(config), platform::describe_installation(env.executable()),
                                            services_.platform.clock, std::move(restart), [] { std::_Exit(0); });

  methods_.add("check_for_update", {{"force", false}},
               [this](const MethodArgs& a) { return update_->check_for_update(a.boolean(0)); });
  methods_.add("get_update_progress", {}, [this](const MethodArgs&) { return update_->get_update_progress(); });
  methods_.add("download_and_install_update", {},
               [this](const MethodArgs&) { return update_->download_and_install_update(); });
}

}  // namespace tavro::app

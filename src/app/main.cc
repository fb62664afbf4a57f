// The entry routine: the load phase, the single-instance guard, then the run phase in a desktop
// window, or in browser mode when asked for or when there is no display.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <iostream>
#include <thread>

#include "app/agent_api.h"
#include "app/browser_server.h"
#include "app/command_line.h"
#include "app/desktop_shell.h"
#include "app/startup.h"
#include "base/error_log.h"
#include "base/thread.h"
#include "launcher/icon.h"
#include "platform/crash_hooks.h"
#include "platform/desktop.h"
#include "platform/linux/desktop/desktop_backend.h"
#include "platform/linux/inventory_linux.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/power_linux.h"
#include "platform/single_instance.h"
#include "storage/database.h"
#include "storage/product.h"

namespace {

using namespace tavro;

constexpr const char* kInstanceName = "Dovrakel_SingleInstance";

std::filesystem::path instance_dir(const platform::Environment& env, const app::DataPaths& paths) {
  if (auto runtime = env.get("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) return *runtime;
  return paths.base;
}

// Tests point Tavro at a model server of their own; only a loopback address is taken.
assistant::ModelServerConfig model_server(const platform::Environment& env) {
  assistant::ModelServerConfig config;
  const std::string address = env.get("TAVRO_OLLAMA_ADDRESS").value_or("");
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) return config;
  const std::string host = address.substr(0, colon);
  const int port = std::atoi(address.c_str() + colon + 1);
  if ((host == "127.0.0.1" || host == "localhost") && port > 0 && port < 65536) {
    config.host = "127.0.0.1";
    config.port = port;
  }
  return config;
}

// Answers later starts on the instance socket: the desktop shell shows its window, browser mode
// hands out its address (over that socket only: the token never goes on a command line). Until
// one of them runs, a later start is told to wait.
class InstanceAnswers {
 public:
  using Answer = std::function<std::string(const std::string& request)>;
  void set(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  std::string operator()(const std::string& request) {
    std::lock_guard lock(mutex_);
    return answer_ ? answer_(request) : std::string(kStarting);
  }
  static constexpr const char* kStarting = "starting";

 private:
  std::mutex mutex_;
  Answer answer_;
};

// A later start: asks the first to show itself and says what happened. Exit status 1 when the
// first instance holds the lock but cannot be reached.
int hand_over_to_first(const std::filesystem::path& dir) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (true) {
    auto answer = platform::ask_first_instance(dir, kInstanceName, "show");
    if (!answer) {
      std::cerr << "Tavro is already running, but it could not be reached: " << answer.error().message << "\n";
      return 1;
    }
    if (answer->starts_with("address ")) {
      std::cout << "Tavro is already running in browser mode. Open " << answer->substr(8) << std::endl;
      return 0;
    }
    if (*answer != InstanceAnswers::kStarting) return 0;  // the first shows its window
    if (std::chrono::steady_clock::now() > give_up) {
      std::cerr << "Tavro is already running, but it did not finish starting within 30 seconds\n";
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

int run_browser_mode(app::AgentAPI& api, app::LoadedApp& loaded, platform::Platform& os, int port,
                     bool test_hooks, InstanceAnswers& answers) {
  app::BrowserServer server(api, os.random, loaded.main_page, loaded.hud_page);
  auto started = server.start({port, test_hooks});
  if (!started) {
    std::cerr << "Tavro could not start browser mode: " << started.error().message << "\n";
    return 1;
  }
  api.set_window(&server.push_target());
  answers.set([&server](const std::string& request) {
    return request == "show" ? "address " + server.address() : std::string("ignored");
  });
  std::cout << "Tavro is running in browser mode. Open " << server.address() << std::endl;
  platform::wait_for_termination_request();
  answers.set([](const std::string&) { return std::string("stopping"); });
  api.set_window(nullptr);
  server.stop();
  return 0;
}

// The desktop run phase until quit-all. Later starts reach the shell through `answers`.
int run_desktop(app::AgentAPI& api, app::LoadedApp& loaded, platform::Desktop& desktop, InstanceAnswers& answers,
                bool test_hooks, const std::filesystem::path& icon_base) {
  // The icon is drawn once into the data folder and the user's icon theme (where the tray's
  // "tavro" icon is looked up too); the windows take it from the files. Drawing it the first
  // time takes a moment, so it happens beside the window's first paint, not before it.
  std::thread icon = start_thread("icon", [&desktop, base = loaded.paths.base, icon_base, test_hooks] {
    if (auto icons = launcher::make_ico_file(base, icon_base); icons) {
      desktop.post([&desktop, png = icons->png, test_hooks] {
        desktop.set_default_icon(png);
        if (test_hooks) std::cout << "test-hook: icon set" << std::endl;
      });
    } else
      log_error("Icon not written: " + icons.error().message);
  });
  app::DesktopShell shell(desktop, api, *loaded.db, {loaded.main_page, loaded.hud_page}, test_hooks);
  answers.set([&shell](const std::string& request) {
    shell.handle_request(request);
    return std::string("shown");
  });
  shell.start();
  // Ctrl+C or a termination request quits as the tray's "Quit" would.
  std::thread([&desktop, &shell] {
    platform::wait_for_termination_request();
    desktop.post([&shell] { shell.quit_all(); });
  }).detach();
  desktop.run();
  icon.join();
  answers.set([](const std::string&) { return std::string("stopping"); });
  return 0;
}

int run(int argc, char** argv) {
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
  platform::LinuxPlatform linux_platform(platform::make_linux_notifier());
  platform::Platform& os = linux_platform.services();
  const bool test_hooks = os.env.get("TAVRO_TEST_HOOKS").value_or("") == "1";
  if (const auto journal = os.env.get("TAVRO_TEST_JOURNAL_DIR"); test_hooks && journal && !journal->empty())
    linux_platform.use_journal_folder_for_testing(*journal);

  auto loaded = app::run_load_phase(os);
  if (!loaded) {
    log_error("Unhandled: " + loaded.error().message);
    std::cerr << "Tavro could not start: " << loaded.error().message << "\n";
    return 1;
  }

  // Requests of later starts arrive on the listener's thread; the shell or the server answers
  // them once it runs. The answers outlive the claim, whose listener uses them.
  InstanceAnswers answers;
  const auto dir = instance_dir(os.env, loaded->paths);
  platform::InstanceClaim claim =
      platform::claim_instance(dir, kInstanceName, [&answers](const std::string& request) { return answers(request); });
  if (claim.role == platform::InstanceRole::kSecond) return hand_over_to_first(dir);
  // Only the one instance may close what an earlier run left open.
  app::settle_previous_run(*loaded);

  auto window_closer = platform::make_x11_window_closer(os.env);
  platform::LinuxInventory inventory("/", os.env.home(), os.runner, os.clock);
  // Browser tests of the battery tools point the power side at a captured laptop.
  const auto power_root = test_hooks ? os.env.get("TAVRO_TEST_POWER_ROOT") : std::nullopt;
  platform::LinuxPower power(power_root && !power_root->empty() ? std::filesystem::path(*power_root) : "/", os.runner);
  app::AgentAPI api({os, *loaded->db, loaded->paths, linux_platform.probe(), linux_platform.autostart(),
                     linux_platform.ownership(), linux_platform.metrics(), linux_platform.process_stats(),
                     linux_platform.notifier(), linux_platform.network(), linux_platform.facts(),
                     linux_platform.app_launch(), linux_platform.hardware(), model_server(os.env), window_closer.get(),
                     &inventory, &power, &linux_platform.events(), loaded->notice});
  int status = 0;
  bool shown = false;
  if (!cl->browser_mode) {
    auto desktop = platform::make_desktop();
    if (auto opened = desktop->open_display(); opened) {
      status = run_desktop(api, *loaded, *desktop, answers, test_hooks, os.folders.local_app_data() / "icons");
      shown = true;
    } else {
      std::cout << "No display available (" << app::display_problem(opened.error().message, os.env)
                << "): serving Tavro in browser mode instead." << std::endl;
    }
  }
  if (!shown) status = run_browser_mode(api, *loaded, os, cl->port, test_hooks, answers);
  claim.guard.reset();  // stops the listener before the answers go
  return status;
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

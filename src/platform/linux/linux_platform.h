/*
 * Declares the single owner of the Linux service objects and hands each one out as a reference to
 * its interface type. The constructor fills the pointers and the accessors only dereference them,
 * so a reference is good for as long as the LinuxPlatform lives and must not be kept longer.
 */
#pragma once

#include <memory>

#include "platform/autostart.h"
#include "platform/file_ownership.h"
#include "platform/graphics_adapters.h"
#include "platform/metrics_source.h"
#include "platform/notifier.h"
#include "platform/app_launch.h"
#include "platform/network_info.h"
#include "platform/platform.h"
#include "platform/process_stats.h"
#include "platform/system_facts.h"
#include "platform/system_probe.h"

namespace tavro::platform {

// Owns the Linux implementations of every platform service.
class LinuxPlatform {
 public:
  // The notifier comes from the desktop backend (tavro_platform_desktop); without one,
  // notifications fail with a reason, so headless programs never load the toolkit.
  explicit LinuxPlatform(std::unique_ptr<Notifier> notifier = nullptr);
  ~LinuxPlatform();
  // Deleting the copy operations also leaves the class without move operations, so an instance
  // stays where it was built.
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  Platform& services() { return *services_; }
  SystemProbe& probe() { return *probe_; }
  Autostart& autostart() { return *autostart_; }
  FileOwnership& ownership() { return *ownership_; }
  Notifier& notifier() { return *notifier_; }
  MetricsSource& metrics() { return *metrics_; }
  ProcessStats& process_stats() { return *process_stats_; }
  NetworkInfo& network() { return *network_; }
  SystemFactsSource& facts() { return *facts_; }
  AppLaunch& app_launch() { return *app_launch_; }
  HardwareFactsSource& hardware() { return *hardware_; }

 private:
  // Declaration order is construction order, and destruction runs backwards. env_ has to precede
  // folders_, autostart_ and app_launch_, and services_ has to follow the five members it is built
  // from; otherwise the constructor would dereference a pointer that is not yet set.
  std::unique_ptr<Environment> env_;
  std::unique_ptr<KnownFolders> folders_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Random> random_;
  std::unique_ptr<ProcessRunner> runner_;
  std::unique_ptr<Platform> services_;
  std::unique_ptr<SystemProbe> probe_;
  std::unique_ptr<Autostart> autostart_;
  std::unique_ptr<FileOwnership> ownership_;
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<MetricsSource> metrics_;
  std::unique_ptr<ProcessStats> process_stats_;
  std::unique_ptr<NetworkInfo> network_;
  std::unique_ptr<SystemFactsSource> facts_;
  std::unique_ptr<AppLaunch> app_launch_;
  std::unique_ptr<HardwareFactsSource> hardware_;
};

// The constructor stores the result in runner_ and dereferences it for services_, so it must not
// be null.
std::unique_ptr<ProcessRunner> make_linux_process_runner();

}  // namespace tavro::platform

#include <libnotify/notify.h>

#include <mutex>

#include "platform/linux/desktop/desktop_backend.h"
#include "platform/notifier.h"

namespace tavro::platform {

namespace {

// freedesktop notifications through libnotify; the notification service answers on the session
// bus, and without one the call fails and the caller goes on.
class LibnotifyNotifier final : public Notifier {
 public:
  Result<void> notify(const std::string& title, const std::string& message) override {
    std::lock_guard lock(mutex_);
    if (!notify_is_initted() && !notify_init("Tavro")) return fail("the notification service is not available");
    NotifyNotification* n = notify_notification_new(title.c_str(), message.c_str(), "tavro");
    GError* error = nullptr;
    const bool shown = notify_notification_show(n, &error);
    g_object_unref(n);
    if (shown) return {};
    std::string reason = error ? error->message : "the notification was not shown";
    if (error) g_error_free(error);
    return fail(reason);
  }

 private:
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Notifier> make_linux_notifier() { return std::make_unique<LibnotifyNotifier>(); }

}  // namespace tavro::platform

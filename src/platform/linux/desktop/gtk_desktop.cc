// The desktop on Linux: GTK 3 windows holding WebKitGTK views, an AppIndicator tray, and the GTK
// main loop on the main thread.
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <clocale>
#include <cstring>

#include "platform/desktop.h"
#include "platform/linux/desktop/hud_view_gtk.h"
#include "platform/linux/desktop/desktop_backend.h"

namespace tavro::platform {

namespace {

// Pages are handed over as text; giving them this origin (secure and local, serving nothing
// itself) keeps storage such as localStorage working, which an about:blank page would lose.
constexpr const char* kScheme = "tavro";
// showing_page() compares the view's address with this prefix, so a page loaded under another base
// would have its messages dropped and would not become ready.
constexpr const char* kBaseUri = "tavro://app/";
// The two channel names below are also spelled out inside the scripts as
// messageHandlers.tavro_paint and messageHandlers.tavro_back, so a name has to change in both
// places.
constexpr const char* kPaintChannel = "tavro_paint";
constexpr const char* kBackChannel = "tavro_back";
// A document shown in place of the page (a report) gets a slim bar back to the page.
constexpr const char* kBackBarScript = R"js(
(function () {
  if (location.protocol !== 'file:') return;
  var bar = document.createElement('div');
  bar.setAttribute('role', 'navigation');
  bar.style.cssText = 'position:fixed;top:0;left:0;right:0;z-index:2147483647;display:flex;align-items:center;' +
    'gap:12px;padding:8px 16px;background:#0B1120;color:#E2E8F0;font:600 14px system-ui,sans-serif;' +
    'box-shadow:0 2px 8px rgba(0,0,0,.35)';
  var back = document.createElement('button');
  back.textContent = '← Back to Tavro / Tavro に戻る';
  back.style.cssText = 'cursor:pointer;border:0;border-radius:6px;padding:6px 12px;background:#2563EB;color:#fff;' +
    'font:inherit';
  back.addEventListener('click', function () { window.webkit.messageHandlers.tavro_back.postMessage(''); });
  bar.appendChild(back);
  document.documentElement.appendChild(bar);
  document.body.style.marginTop = (bar.offsetHeight + 8) + 'px';
})();
)js";
// An animation callback runs before its frame is painted. The inner one therefore runs a frame
// later, when the document has had its first chance to paint.
constexpr const char* kPaintScript =
    "requestAnimationFrame(function(){requestAnimationFrame(function(){"
    "window.webkit.messageHandlers.tavro_paint.postMessage('');});});";

// The scheme exists to give pages an origin, so a request for something under it is answered with
// "not found". The error stays ours after the call and is freed here.
void refuse_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Pages of Tavro load nothing else");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Sets up the process-wide default web context. It has to run before the first view loads a page
// under kBaseUri, so the window constructor calls it first; the flag turns later calls into
// no-ops, since a scheme is registered once per context.
void prepare_context_once() {
  static bool done = false;
  if (done) return;
  done = true;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kScheme, refuse_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_local(security, kScheme);
  // One web process for all our views: a few small pages need no isolation from each other.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

// Returns a new reference that the caller must drop once a view holds its own.
WebKitSettings* make_settings() {
  WebKitSettings* s = webkit_settings_new();
  // Software rendering: the pages are plain documents, and it spares the GPU process, a GL
  // context and its memory, and starts faster (and works the same under Xvfb).
  webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(s, FALSE);
  webkit_settings_set_enable_webaudio(s, FALSE);
  webkit_settings_set_enable_webgl(s, FALSE);
  webkit_settings_set_enable_page_cache(s, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
  webkit_settings_set_enable_smooth_scrolling(s, TRUE);
  return s;
}

GdkRGBA parse_colour(const std::string& text) {
  // Opaque black is the starting value, for text that gdk_rgba_parse rejects.
  GdkRGBA c{0, 0, 0, 1};
  gdk_rgba_parse(&c, text.c_str());
  return c;
}

struct Posted {
  std::function<void()> fn;
};

// Runs a closure queued by GtkDesktop::post() and frees it. G_SOURCE_REMOVE takes the source off
// the main loop, so the freed pointer is not used a second time.
gboolean run_posted(gpointer data) {
  auto* p = static_cast<Posted*>(data);
  p->fn();
  delete p;
  return G_SOURCE_REMOVE;
}

using FolderDone = std::function<void(std::optional<std::filesystem::path>)>;

// The folder dialog's answer; the dialog and the callback go with it.
void on_folder_chosen(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Taking ownership first frees the callback on every way out, whether the user picked a folder
  // or cancelled.
  std::unique_ptr<FolderDone> done(static_cast<FolderDone*>(data));
  std::optional<std::filesystem::path> picked;
  // Cancelling, closing the dialog or getting no local file name leaves `picked` empty, which the
  // callback receives as "nothing chosen".
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      picked = std::filesystem::path(name);
      g_free(name);
    }
  }
  // The native dialog is not owned by its parent window, so the reference from its creation is
  // dropped here, before the callback runs.
  g_object_unref(dialog);
  (*done)(std::move(picked));
}

// Ties a C++ object to a GTK window, either of which may go first. If GTK destroys the window,
// on_destroy sets destroyed_ and the public methods stop touching the widgets. If the object goes
// first, its destructor disconnects the signals and destroys the window. The signal handlers
// receive `this` as plain data, so none may stay connected after the object is gone.
class GtkWebWindow final : public WebWindow {
 public:
  explicit GtkWebWindow(const WindowSpec& spec) : channel_(spec.channel) {
    prepare_context_once();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), spec.width, spec.height);
    gtk_window_set_resizable(GTK_WINDOW(window_), spec.resizable ? TRUE : FALSE);
    // GTK sizes a non-resizable window by what its content requests and ignores the default size,
    // so the wanted size is requested explicitly.
    if (!spec.resizable) gtk_widget_set_size_request(window_, spec.width, spec.height);
    if (spec.min_width || spec.min_height) {
      GdkGeometry hints{};
      // A side without a minimum gets 0, which sets no limit: a min_width of 400 alone gives 400 ×
      // 0.
      hints.min_width = spec.min_width.value_or(0);
      hints.min_height = spec.min_height.value_or(0);
      gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }

    // Each window has a content manager of its own, so its messages are its own; a related view
    // shares the other's web process (and its settings).
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    // The other window must be a GtkWebWindow, as the cast is unchecked, and must not be destroyed
    // yet, because its view is read here.
    auto* other = static_cast<GtkWebWindow*>(spec.share_process_with);
    if (other) {
      view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, "related-view",
                                           other->view_, "settings", webkit_web_view_get_settings(other->view_),
                                           nullptr));
    } else {
      WebKitSettings* settings = make_settings();
      view_ = WEBKIT_WEB_VIEW(
          g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, "settings", settings, nullptr));
      g_object_unref(settings);
    }
    // The view holds a reference of its own. Keeping this one lets the destructor disconnect the
    // handlers even when the window and its view are already gone.
    content_manager_ = ucm;  // our reference
    webkit_user_content_manager_register_script_message_handler(ucm, channel_.c_str());
    // The part after "::" is the signal's detail and limits the handler to this channel. It must
    // equal the registered name, or the messages do not arrive.
    message_handler_ = g_signal_connect(ucm, ("script-message-received::" + channel_).c_str(),
                                        G_CALLBACK(on_script_message), this);
    // The first frame after the document is in: two animation frames after it ends.
    webkit_user_content_manager_register_script_message_handler(ucm, kPaintChannel);
    paint_handler_ = g_signal_connect(ucm, (std::string("script-message-received::") + kPaintChannel).c_str(),
                                      G_CALLBACK(on_painted), this);
    // The script is added before the first load, so it also runs in the first document. It runs
    // again in each later top-level document; on_painted ignores the repeats.
    WebKitUserScript* paint_script = webkit_user_script_new(
        kPaintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, paint_script);
    webkit_user_script_unref(paint_script);
    webkit_user_content_manager_register_script_message_handler(ucm, kBackChannel);
    back_handler_ = g_signal_connect(ucm, (std::string("script-message-received::") + kBackChannel).c_str(),
                                     G_CALLBACK(on_back), this);
    static const char* const file_pages[] = {"file:///*", nullptr};
    WebKitUserScript* back_script =
        webkit_user_script_new(kBackBarScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, file_pages, nullptr);
    webkit_user_content_manager_add_script(ucm, back_script);
    webkit_user_script_unref(back_script);
    // Kept so that reload_page() can bring the page back after another document has taken its
    // place.
    html_ = spec.html;

    const GdkRGBA bg = parse_colour(spec.background);
    webkit_web_view_set_background_color(view_, &bg);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    // The handlers are connected before the load starts and the window is shown, so neither event
    // is missed. The public callbacks can still be empty at this point, which is why the handlers
    // test them before calling.
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

    webkit_web_view_load_html(view_, spec.html.c_str(), kBaseUri);
    gtk_widget_show(GTK_WIDGET(view_));
    if (!spec.hidden) gtk_widget_show(window_);
  }

  ~GtkWebWindow() override {
    // The content manager can outlive the window through our reference, so its handlers are
    // removed by id whether or not the window still exists.
    g_signal_handler_disconnect(content_manager_, message_handler_);
    g_signal_handler_disconnect(content_manager_, paint_handler_);
    g_signal_handler_disconnect(content_manager_, back_handler_);
    g_object_unref(content_manager_);
    if (!destroyed_) {
      // Disconnecting before destroying keeps on_destroy and the other handlers from being called
      // on an object that is being torn down. After an earlier destroy both pointers are stale,
      // hence the check around this block.
      g_signal_handlers_disconnect_by_data(window_, this);
      g_signal_handlers_disconnect_by_data(view_, this);
      gtk_widget_destroy(window_);
    }
  }

  void show() override {
    if (!destroyed_) gtk_widget_show(window_);
  }
  void hide() override {
    if (!destroyed_) gtk_widget_hide(window_);
  }
  // Handles a window that is minimized, hidden or merely covered: it is restored, then mapped,
  // then brought to the front with a request for focus.
  void restore_and_raise() override {
    if (destroyed_) return;
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_));
  }
  void minimize() override {
    if (!destroyed_) gtk_window_iconify(GTK_WINDOW(window_));
  }
  // Goes through "delete-event", so on_closing can refuse it. destroy() skips that question and
  // ends the window at once.
  void request_close() override {
    if (!destroyed_) gtk_window_close(GTK_WINDOW(window_));
  }
  void destroy() override {
    if (!destroyed_) gtk_widget_destroy(window_);
  }
  bool visible() const override { return !destroyed_ && gtk_widget_get_visible(window_); }
  bool destroyed() const override { return destroyed_; }
  void set_keep_above(bool above) override {
    if (!destroyed_) gtk_window_set_keep_above(GTK_WINDOW(window_), above ? TRUE : FALSE);
  }
  void move(int x, int y) override {
    if (!destroyed_) gtk_window_move(GTK_WINDOW(window_), x, y);
  }
  bool page_ready() const override { return ready_ && !destroyed_; }

  // Starts a window move without a GDK button event at hand. The pointer's position is therefore
  // asked from the seat, and the primary button (1) and the current time are filled in. Without a
  // pointer device nothing happens.
  void begin_drag() override {
    if (destroyed_) return;
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
  }

  void load_address(const std::string& uri) override {
    if (destroyed_) return;
    // Cleared at once and not left to WEBKIT_LOAD_STARTED, so that an eval() made in between is
    // refused instead of running in the outgoing document.
    ready_ = false;
    webkit_web_view_load_uri(view_, uri.c_str());
  }

  void reload_page() override {
    if (destroyed_) return;
    ready_ = false;
    // Loads the stored text again, because a plain reload would repeat whatever document the view
    // shows now, such as a report.
    webkit_web_view_load_html(view_, html_.c_str(), kBaseUri);
  }

  void choose_folder(const std::filesystem::path& start,
                     std::function<void(std::optional<std::filesystem::path>)> done) override {
    // The callback is answered even without a window, so a caller waiting for it is not left
    // hanging.
    if (destroyed_) return done(std::nullopt);
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "Choose a folder", GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
    // The callback moves to the heap because the dialog answers after this method has returned;
    // on_folder_chosen takes it over and frees it.
    g_signal_connect(chooser, "response", G_CALLBACK(on_folder_chosen), new FolderDone(std::move(done)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }

  // Runs a script in our own page. `done` gets false at once when the page is not ready, and
  // otherwise hears later from on_eval_done; it may be empty.
  void eval(const std::string& script, std::function<void(bool)> done) override {
    if (!page_ready()) {
      if (done) done(false);
      return;
    }
    // Evaluation ends in a later turn of the main loop, so the callback needs to live on the heap
    // until on_eval_done deletes it.
    auto* pending = new std::function<void(bool)>(std::move(done));
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, on_eval_done, pending);
  }

 private:
  // Uses the view passed as `source` and not the window object, which may be gone by now. The
  // script's value is discarded: true means only that it ran without an error.
  static void on_eval_done(GObject* source, GAsyncResult* result, gpointer data) {
    auto* done = static_cast<std::function<void(bool)>*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) g_object_unref(value);
    if (*done) (*done)(error == nullptr);
    if (error) g_error_free(error);
    delete done;
  }

  // Whether the view shows our own page (and not a document shown in its place).
  bool showing_page() const {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri && std::strncmp(uri, kBaseUri, std::strlen(kBaseUri)) == 0;
  }

  static void on_back(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
    auto* w = static_cast<GtkWebWindow*>(self);
    // The request counts only while another document covers the page; from our own page it is
    // ignored.
    if (!w->showing_page() && w->on_back_requested) w->on_back_requested();
  }

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    auto* w = static_cast<GtkWebWindow*>(self);
    // The content manager serves whatever document the view shows, so a message from one shown in
    // place of the page is dropped here.
    if (!w->showing_page()) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value) || !w->on_message) return;
    char* text = jsc_value_to_string(value);
    // Copied so that the GLib string can be freed before the callback runs.
    const std::string message(text);
    g_free(text);
    w->on_message(message);
  }

  static void on_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
    auto* w = static_cast<GtkWebWindow*>(self);
    // Reloads and other documents send the paint message too; the flag lets on_first_paint run
    // once in the window's life.
    if (w->painted_) return;
    w->painted_ = true;
    if (w->on_first_paint) w->on_first_paint();
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* w = static_cast<GtkWebWindow*>(self);
    if (event == WEBKIT_LOAD_STARTED) w->ready_ = false;
    if (event != WEBKIT_LOAD_FINISHED || !w->showing_page()) return;
    w->ready_ = true;
    if (w->on_page_ready) w->on_page_ready();
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<GtkWebWindow*>(self);
    // Without an on_closing callback the close is allowed. Returning FALSE lets GTK go on to
    // destroy the window, which leads to on_destroy.
    const bool allow = !w->on_closing || w->on_closing();
    return allow ? FALSE : TRUE;  // TRUE refuses the close
  }

  // A window is mapped again each time it is shown after being hidden, so on_shown can run more
  // than once. FALSE lets other handlers see the event.
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<GtkWebWindow*>(self);
    if (w->on_shown) w->on_shown();
    return FALSE;
  }

  // The view is a child of the window and goes with it, so from here on neither window_ nor view_
  // may be used.
  static void on_destroy(GtkWidget*, gpointer self) {
    auto* w = static_cast<GtkWebWindow*>(self);
    w->destroyed_ = true;
    w->ready_ = false;
  }

  std::string channel_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  gulong message_handler_ = 0;
  gulong paint_handler_ = 0;
  gulong back_handler_ = 0;
  std::string html_;
  bool painted_ = false;
  bool ready_ = false;
  bool destroyed_ = false;
};

// `data` points into GtkDesktop::items_, so that vector must not be changed or moved while the
// menu can still be used.
void run_tray_item(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<std::function<void()>*>(data);
  if (*action) (*action)();
}

// AppIndicator draws nothing without a StatusNotifierWatcher (the tray host) on the session bus.
Result<void> tray_host_present() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string message = error ? error->message : "no session bus";
    if (error) g_error_free(error);
    return fail(message);
  }
  // Asks the bus whether the watcher's name has an owner. The call blocks its thread, for at most
  // 2000 ms.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    std::string message = error ? error->message : "the session bus did not answer";
    if (error) g_error_free(error);
    return fail(message);
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  // The boolean has been copied out, so the reply can go before it is tested.
  g_variant_unref(reply);
  if (!owned) return fail("no tray host (StatusNotifierWatcher) on the session bus");
  return {};
}

class GtkDesktop final : public Desktop {
 public:
  Result<void> open_display() override {
    GError* error = nullptr;
    // Unlike gtk_init, which ends the process when no display can be opened, this call reports the
    // failure so that it can be returned.
    if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
      std::string message = error ? error->message : "cannot open display";
      if (error) g_error_free(error);
      return fail(message);
    }
    // The toolkit took the user's locale for everything; numbers stay in the one format that
    // settings, stored records, reports and the page read and write ("12.5", not "12,5").
    std::setlocale(LC_NUMERIC, "C");
    return {};
  }

  std::unique_ptr<WebWindow> create_window(const WindowSpec& spec) override {
    return std::make_unique<GtkWebWindow>(spec);
  }

  std::unique_ptr<HudView> create_hud_view(const WindowSpec& spec) override { return make_gtk_hud_view(spec); }

  Result<std::unique_ptr<LauncherSurface>> create_launcher_surface(const std::string& title, int x, int y, int size,
                                                                   LauncherSurface::Events events) override {
    return make_gtk_launcher_surface(title, x, y, size, std::move(events));
  }

  // Images that cannot be loaded are skipped, and if none loads the current default icon stays.
  // GTK takes references of its own, so the list and our references are freed afterwards.
  void set_default_icon(const std::vector<std::filesystem::path>& images) override {
    GList* list = nullptr;
    for (const auto& image : images) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(image.c_str(), nullptr)) list = g_list_append(list, pixbuf);
    }
    if (!list) return;
    gtk_window_set_default_icon_list(list);
    g_list_free_full(list, g_object_unref);
  }

  Result<void> create_tray(const std::string& id, const std::string& tooltip, const std::string& icon,
                           std::vector<TrayItem> items) override {
    // Checked before anything is created, so a session without a tray host is left with no
    // half-built indicator or menu.
    if (auto host = tray_host_present(); !host) return host;
    // Stored before the menu is built because each menu item is connected to the address of its
    // action inside this vector.
    items_ = std::move(items);
    indicator_ = app_indicator_new(id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_title(indicator_, tooltip.c_str());
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* first = nullptr;
    for (auto& item : items_) {
      GtkWidget* w = item.label.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.label.c_str());
      // An empty label stands for a separator, which gets no handler and cannot become the
      // secondary target.
      if (!item.label.empty()) {
        g_signal_connect(w, "activate", G_CALLBACK(run_tray_item), &item.action);
        if (!first) first = w;
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
    }
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    // A middle click on the tray icon activates the first labelled item.
    if (first) app_indicator_set_secondary_activate_target(indicator_, first);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }

  void remove_tray() override {
    if (!indicator_) return;
    // The icon is hidden before the reference is dropped. Clearing the pointer makes a second call
    // do nothing.
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    indicator_ = nullptr;
  }

  ScreenArea screen_area() const override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return {};
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // Some sessions name no primary monitor, as under Wayland; the first one then stands in.
    // Without a monitor or a display the result is an empty area.
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return {};
    GdkRectangle r;
    // The work area leaves out panels and docks, so a window placed inside it is not covered by
    // them.
    gdk_monitor_get_workarea(monitor, &r);
    return {r.x, r.y, r.width, r.height};
  }

  // Queues the closure for the main loop and returns without running it, even with no delay. The
  // closure lives on the heap until run_posted has called it. Idle sources have a low priority, so
  // pending input and redraws come first.
  void post(std::function<void()> fn, unsigned delay_ms) override {
    auto* p = new Posted{std::move(fn)};
    if (delay_ms == 0)
      g_idle_add(run_posted, p);
    else
      g_timeout_add(delay_ms, run_posted, p);
  }

  // Blocks until quit() is called from something the loop runs.
  void run() override { gtk_main(); }
  void quit() override { gtk_main_quit(); }

 private:
  AppIndicator* indicator_ = nullptr;
  std::vector<TrayItem> items_;
};

}  // namespace

// Opens nothing yet: open_display() has to succeed before a window or tray is made, since GTK is
// initialised there.
std::unique_ptr<Desktop> make_desktop() { return std::make_unique<GtkDesktop>(); }

}  // namespace tavro::platform

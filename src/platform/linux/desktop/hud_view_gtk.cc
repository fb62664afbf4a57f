// The HUD's window on Linux: a GTK drawing area painted with cairo and Pango. Each part of the
// HUD repaints its own rectangle when its figures change; a frame timer runs only while a bar or
// the ring moves or the status dot pulses, at a rate fitting what it repaints, and the clock has
// a timer of its own that ticks on the second while the window is on screen.
#include <gtk/gtk.h>

#include <cmath>
#include <ctime>

#include "platform/desktop.h"
#include "platform/linux/desktop/hud_motion.h"
#include "platform/linux/desktop/hud_paint.h"
#include "platform/linux/desktop/hud_view_gtk.h"

namespace tavro::platform {

namespace {

using hud::Rect;

// Each frame costs a wake-up of the event loop and a paint (a few tenths of a millisecond on a
// busy machine, most of it cold caches) whatever it paints, so each motion gets the fewest frames
// that still look smooth for it: a move at most 20 frames a second and no more than the pixels it
// crosses (see Tween), and the 6 px dot's slow fade at 8, on the same ticks.
constexpr unsigned MOVE_FRAME_MS = 50;
constexpr unsigned PULSE_FRAME_MS = 125;
// The clock ticks this long after the second begins, so that the figures polled on the second
// usually bring the new time with them and both land in one repaint.
constexpr gint64 CLOCK_LAG_US = 60'000;
constexpr int RING_MS = 600;
constexpr int USAGE_MS = 700;
constexpr int BAR_MS = 500;
constexpr double RING_PX = 2 * 3.14159265358979 * 30 / 100;  // pixels of arc per percent

std::string clock_now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

class GtkHudView final : public HudView {
 public:
  explicit GtkHudView(const WindowSpec& spec)
      : ring_(RING_MS, RING_PX, MOVE_FRAME_MS),
        memory_(USAGE_MS, hud::USAGE_BAR_W / 100, MOVE_FRAME_MS),
        disk_(USAGE_MS, hud::USAGE_BAR_W / 100, MOVE_FRAME_MS),
        bars_{hud::Tween(BAR_MS, hud::PROC_BAR_W / 100, MOVE_FRAME_MS), hud::Tween(BAR_MS, hud::PROC_BAR_W / 100, MOVE_FRAME_MS),
              hud::Tween(BAR_MS, hud::PROC_BAR_W / 100, MOVE_FRAME_MS), hud::Tween(BAR_MS, hud::PROC_BAR_W / 100, MOVE_FRAME_MS)} {
    testing_ = g_strcmp0(g_getenv("TAVRO_TEST_HOOKS"), "1") == 0;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), spec.width, spec.height);
    gtk_window_set_resizable(GTK_WINDOW(window_), spec.resizable ? TRUE : FALSE);
    if (!spec.resizable) gtk_widget_set_size_request(window_, spec.width, spec.height);
    GdkRGBA bg{0, 0, 0, 1};
    gdk_rgba_parse(&bg, spec.background.c_str());
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_override_background_color(window_, GTK_STATE_FLAG_NORMAL, &bg);
    G_GNUC_END_IGNORE_DEPRECATIONS

    area_ = gtk_drawing_area_new();
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK);
    gtk_widget_set_has_tooltip(area_, TRUE);
    gtk_container_add(GTK_CONTAINER(window_), area_);
    gtk_widget_show(area_);

    g_signal_connect(area_, "draw", G_CALLBACK(on_draw), this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(on_press), this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(on_motion), this);
    g_signal_connect(area_, "leave-notify-event", G_CALLBACK(on_leave), this);
    g_signal_connect(area_, "query-tooltip", G_CALLBACK(on_tooltip), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
    g_signal_connect(window_, "unmap-event", G_CALLBACK(on_unmap), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    if (!spec.hidden) gtk_widget_show(window_);
  }

  ~GtkHudView() override {
    if (canvas_) cairo_surface_destroy(canvas_);
    stop_frames();
    stop_clock();
    if (!destroyed_) {
      g_signal_handlers_disconnect_by_data(window_, this);
      g_signal_handlers_disconnect_by_data(area_, this);
      gtk_widget_destroy(window_);
    }
  }

  void show() override {
    if (!destroyed_) gtk_widget_show(window_);
  }
  void hide() override {
    if (!destroyed_) gtk_widget_hide(window_);
  }
  bool visible() const override { return !destroyed_ && gtk_widget_get_visible(window_); }
  void set_keep_above(bool above) override {
    if (!destroyed_) gtk_window_set_keep_above(GTK_WINDOW(window_), above ? TRUE : FALSE);
  }
  void move(int x, int y) override {
    if (!destroyed_) gtk_window_move(GTK_WINDOW(window_), x, y);
  }
  void begin_drag() override {
    if (destroyed_) return;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
  }

  void show_scene(const HudScene& next) override;
  void set_polling(bool polling) override;
  std::string repaints_for_testing() override;
  std::string drawn_for_testing() const override { return to_json_text(drawn_); }

 private:
  // Notes a part to repaint; flush() paints what was noted.
  void invalidate(const Rect& r) {
    if (destroyed_ || !gtk_widget_get_mapped(area_)) return;
    const double x = std::floor(r.x);
    const double y = std::floor(r.y);
    pending_.push_back({x, y, std::ceil(r.x + r.w) - x, std::ceil(r.y + r.h) - y});
  }
  // Paints the noted parts straight onto the window, outside the toolkit's drawing cycle: going
  // through it (a frame of the frame clock, a fresh double buffer for the region) costs several
  // times the painting itself, and the frame timer repaints a few small parts ten to twenty-five
  // times a second. Exposes and the first paint still come through the draw signal.
  void flush();
  void render(const std::vector<Rect>& parts);
  bool moving() const {
    if (ring_.moving() || memory_.moving() || disk_.moving()) return true;
    for (const auto& b : bars_)
      if (b.moving()) return true;
    return false;
  }
  bool pulsing() const { return polling_ && scene_.pill_pulses && mapped_; }
  // The frame timer's rate for what moves now (the fastest any of it needs); 0 for none.
  unsigned wanted_frame_ms() const {
    unsigned ms = pulsing() ? PULSE_FRAME_MS : 0;
    const auto take = [&ms](const hud::Tween& t) {
      if (t.moving() && (ms == 0 || static_cast<unsigned>(t.frame_ms()) < ms)) ms = static_cast<unsigned>(t.frame_ms());
    };
    take(ring_);
    take(memory_);
    take(disk_);
    for (const auto& b : bars_) take(b);
    return ms;
  }
  void frames();
  void stop_frames() {
    if (frame_timer_) g_source_remove(frame_timer_);
    frame_timer_ = 0;
  }
  bool frame();
  void tick_clock();
  void stop_clock() {
    if (clock_timer_) g_source_remove(clock_timer_);
    clock_timer_ = 0;
  }
  void finish_moves();

  static gboolean on_frame(gpointer self) {
    auto* v = static_cast<GtkHudView*>(self);
    if (v->frame()) return G_SOURCE_CONTINUE;
    v->frame_timer_ = 0;
    v->frames();  // another rate, or none
    return G_SOURCE_REMOVE;
  }
  static gboolean on_clock(gpointer self) {
    auto* v = static_cast<GtkHudView*>(self);
    v->clock_timer_ = 0;
    v->tick_clock();
    return G_SOURCE_REMOVE;
  }
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean on_press(GtkWidget*, GdkEventButton* e, gpointer self) {
    auto* v = static_cast<GtkHudView*>(self);
    if (e->button != 1 || e->type != GDK_BUTTON_PRESS || !hud::DRAG.meets({e->x, e->y, 0.01, 0.01})) return FALSE;
    gtk_window_begin_move_drag(GTK_WINDOW(v->window_), static_cast<int>(e->button), static_cast<int>(e->x_root),
                               static_cast<int>(e->y_root), e->time);
    return TRUE;
  }
  static gboolean on_motion(GtkWidget* w, GdkEventMotion* e, gpointer self) {
    auto* v = static_cast<GtkHudView*>(self);
    v->set_move_cursor(w, hud::DRAG.meets({e->x, e->y, 0.01, 0.01}));
    return FALSE;
  }
  static gboolean on_leave(GtkWidget* w, GdkEventCrossing*, gpointer self) {
    static_cast<GtkHudView*>(self)->set_move_cursor(w, false);
    return FALSE;
  }
  void set_move_cursor(GtkWidget* w, bool on) {
    if (on == move_cursor_) return;
    move_cursor_ = on;
    GdkWindow* gw = gtk_widget_get_window(w);
    if (!gw) return;
    GdkCursor* cursor = on ? gdk_cursor_new_from_name(gtk_widget_get_display(w), "move") : nullptr;
    gdk_window_set_cursor(gw, cursor);
    if (cursor) g_object_unref(cursor);
  }
  static gboolean on_tooltip(GtkWidget*, gint x, gint y, gboolean, GtkTooltip* tip, gpointer self) {
    auto* v = static_cast<GtkHudView*>(self);
    if (v->scene_.list != HudProcessList::rows) return FALSE;
    for (std::size_t i = 0; i < v->scene_.processes.size() && i < hud::ROWS; ++i) {
      const Rect r = hud::process_name(i);
      if (!r.meets({double(x), double(y), 0.01, 0.01})) continue;
      gtk_tooltip_set_text(tip, v->scene_.processes[i].name.c_str());
      GdkRectangle area{int(r.x), int(r.y), int(r.w), int(r.h)};
      gtk_tooltip_set_tip_area(tip, &area);
      return TRUE;
    }
    return FALSE;
  }
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* v = static_cast<GtkHudView*>(self);
    const bool allow = !v->on_closing || v->on_closing();
    return allow ? FALSE : TRUE;
  }
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self) {
    auto* v = static_cast<GtkHudView*>(self);
    v->mapped_ = true;
    v->tick_clock();
    v->frames();
    if (v->on_shown) v->on_shown();
    return FALSE;
  }
  static gboolean on_unmap(GtkWidget*, GdkEvent*, gpointer self) {
    auto* v = static_cast<GtkHudView*>(self);
    v->mapped_ = false;
    v->stop_clock();
    v->finish_moves();
    v->stop_frames();
    if (v->on_hidden) v->on_hidden();
    return FALSE;
  }
  static void on_destroy(GtkWidget*, gpointer self) {
    auto* v = static_cast<GtkHudView*>(self);
    v->destroyed_ = true;
    v->stop_frames();
    v->stop_clock();
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* area_ = nullptr;
  hud::Painter painter_;
  HudScene scene_ = HudScene{};
  hud::Shown shown_;
  hud::Tween ring_;
  hud::Tween memory_;
  hud::Tween disk_;
  std::array<hud::Tween, hud::ROWS> bars_;
  gint64 pulse_start_us_ = 0;
  gint64 dot_at_us_ = 0;  // when the pulse last changed the dot
  guint frame_timer_ = 0;
  unsigned frame_ms_ = 0;
  guint clock_timer_ = 0;
  bool polling_ = false;
  bool mapped_ = false;
  bool destroyed_ = false;
  bool move_cursor_ = false;
  bool have_scene_ = false;

  std::vector<Rect> pending_;
  cairo_surface_t* canvas_ = nullptr;
  bool testing_ = false;
  int draws_ = 0;
  std::vector<Rect> repainted_;
  Json drawn_ = Json::object();
};

// Draws the parts into the canvas, an image of the whole window in this program's memory: drawing
// there is plain memory work, and each repaint then sends the window only its few changed pixels.
void GtkHudView::render(const std::vector<Rect>& parts) {
  if (!canvas_) canvas_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, hud::WIDTH, hud::HEIGHT);
  cairo_t* cr = cairo_create(canvas_);
  for (const Rect& r : parts) cairo_rectangle(cr, r.x, r.y, r.w, r.h);
  cairo_clip(cr);
  painter_.paint(cr, parts, scene_, shown_, testing_ ? &drawn_ : nullptr);
  cairo_destroy(cr);
}

void GtkHudView::flush() {
  if (pending_.empty()) return;
  GdkWindow* window = gtk_widget_get_window(area_);
  if (destroyed_ || !window || !gtk_widget_get_mapped(area_)) {
    pending_.clear();
    return;
  }
  render(pending_);
  // The toolkit's own way to draw on a window outside its drawing cycle: a surface of the
  // toolkit's making keeps its painting of the window intact, which one of our own did not.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  cairo_t* cr = gdk_cairo_create(window);
  G_GNUC_END_IGNORE_DEPRECATIONS
  for (const Rect& r : pending_) cairo_rectangle(cr, r.x, r.y, r.w, r.h);
  cairo_clip(cr);
  cairo_set_source_surface(cr, canvas_, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  if (testing_) {
    ++draws_;
    if (repainted_.size() < 4096) repainted_.insert(repainted_.end(), pending_.begin(), pending_.end());
  }
  pending_.clear();
  gdk_display_flush(gtk_widget_get_display(area_));
}

void GtkHudView::show_scene(const HudScene& next) {
  const gint64 now = g_get_monotonic_time();
  const bool animate = polling_ && mapped_ && have_scene_;
  const HudScene& was = scene_;
  if (next.pill_text != was.pill_text || next.pill_colour != was.pill_colour) invalidate(hud::PILL);
  ring_.go(next.ring_pct, now, animate);
  if (next.cpu_text != was.cpu_text || next.cpu_colour != was.cpu_colour || ring_.shown() != shown_.ring ||
      ring_.moving())
    invalidate(hud::RING);
  if (next.spark != was.spark || next.cpu_colour != was.cpu_colour) invalidate(hud::SPARK);
  if (next.ghz != was.ghz || next.peak != was.peak || next.uptime != was.uptime) invalidate(hud::FIGURES);
  memory_.go(next.memory.bar_pct, now, animate);
  disk_.go(next.disk.bar_pct, now, animate);
  if (!(next.memory == was.memory) || memory_.moving()) invalidate(hud::MEMORY);
  if (!(next.disk == was.disk) || disk_.moving()) invalidate(hud::DISK);
  if (next.up_value != was.up_value || next.up_unit != was.up_unit) invalidate(hud::UP);
  if (next.down_value != was.down_value || next.down_unit != was.down_unit) invalidate(hud::DOWN);

  const std::size_t rows_was = was.list == HudProcessList::rows ? was.processes.size() : 0;
  const std::size_t rows_now = next.list == HudProcessList::rows ? std::min(next.processes.size(), hud::ROWS) : 0;
  if (next.list != was.list) invalidate(hud::PROCS);
  for (std::size_t i = 0; i < hud::ROWS; ++i) {
    if (i >= rows_now) {
      bars_[i].reset(0);
      if (i < rows_was) invalidate(hud::process_row(i));
      continue;
    }
    // A new row's bar grows from nothing; a row that stays moves from what it showed.
    if (i >= rows_was) bars_[i].reset(0);
    bars_[i].go(next.processes[i].bar_pct, now, animate);
    if (i >= rows_was || !(next.processes[i] == was.processes[i]) || bars_[i].moving())
      invalidate(hud::process_row(i));
  }
  scene_ = next;
  have_scene_ = true;
  if (const std::string now_text = clock_now(); mapped_ && now_text != shown_.clock) {
    shown_.clock = now_text;
    invalidate(hud::CLOCK);
  }
  shown_.ring = ring_.shown();
  shown_.memory_bar = memory_.shown();
  shown_.disk_bar = disk_.shown();
  for (std::size_t i = 0; i < hud::ROWS; ++i) shown_.process_bars[i] = bars_[i].shown();
  if (!scene_.pill_pulses && shown_.dot != 1) {
    shown_.dot = 1;
    invalidate(hud::DOT);
  }
  flush();
  frames();
}

void GtkHudView::set_polling(bool polling) {
  if (polling == polling_) return;
  polling_ = polling;
  if (polling) pulse_start_us_ = g_get_monotonic_time();
  if (!polling) {
    finish_moves();
    if (shown_.dot != 1) {
      shown_.dot = 1;
      invalidate(hud::DOT);
    }
  }
  flush();
  frames();
}

void GtkHudView::finish_moves() {
  ring_.finish();
  memory_.finish();
  disk_.finish();
  for (auto& b : bars_) b.finish();
  if (shown_.ring != ring_.shown()) invalidate(hud::RING);
  if (shown_.memory_bar != memory_.shown()) invalidate(hud::MEMORY);
  if (shown_.disk_bar != disk_.shown()) invalidate(hud::DISK);
  shown_.ring = ring_.shown();
  shown_.memory_bar = memory_.shown();
  shown_.disk_bar = disk_.shown();
  for (std::size_t i = 0; i < hud::ROWS; ++i) {
    if (shown_.process_bars[i] != bars_[i].shown()) invalidate(hud::process_bar(i));
    shown_.process_bars[i] = bars_[i].shown();
  }
}

// Starts, changes or stops the frame timer for what moves now.
void GtkHudView::frames() {
  const unsigned want = !mapped_ || destroyed_ ? 0 : wanted_frame_ms();
  if (want == frame_ms_ && (frame_timer_ != 0) == (want != 0)) return;
  stop_frames();
  frame_ms_ = want;
  if (want) frame_timer_ = g_timeout_add(want, on_frame, this);
}

// One frame: steps what moves and repaints only that. False when the rate must change.
bool GtkHudView::frame() {
  const gint64 now = g_get_monotonic_time();
  if (ring_.step_shows(now, shown_.ring)) {
    shown_.ring = ring_.shown();
    invalidate(hud::RING);
  }
  if (memory_.step_shows(now, shown_.memory_bar)) {
    shown_.memory_bar = memory_.shown();
    invalidate(hud::usage_bar(false));
  }
  if (disk_.step_shows(now, shown_.disk_bar)) {
    shown_.disk_bar = disk_.shown();
    invalidate(hud::usage_bar(true));
  }
  for (std::size_t i = 0; i < hud::ROWS; ++i) {
    if (bars_[i].step_shows(now, shown_.process_bars[i])) {
      shown_.process_bars[i] = bars_[i].shown();
      invalidate(hud::process_bar(i));
    }
  }
  // The dot keeps its own pace while faster moves run the timer: it changes at most once per
  // pulse frame (less a little for a timer that fires early).
  if (pulsing() && now - dot_at_us_ >= (PULSE_FRAME_MS - 10) * 1000) {
    const double dot = std::round(hud::pulse_opacity((now - pulse_start_us_) / 1000) * 50) / 50;
    if (dot != shown_.dot) {
      shown_.dot = dot;
      dot_at_us_ = now;
      invalidate(hud::DOT);
    }
  }
  flush();
  return wanted_frame_ms() == frame_ms_;
}

void GtkHudView::tick_clock() {
  stop_clock();
  if (!mapped_ || destroyed_) return;
  const std::string now = clock_now();
  if (now != shown_.clock) {
    shown_.clock = now;
    invalidate(hud::CLOCK);
    flush();
  }
  const gint64 us = (g_get_real_time() - CLOCK_LAG_US) % G_USEC_PER_SEC;
  clock_timer_ = g_timeout_add(static_cast<guint>((G_USEC_PER_SEC - us) / 1000 + 1), on_clock, this);
}

gboolean GtkHudView::on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* v = static_cast<GtkHudView*>(self);
  std::vector<Rect> clips;
  if (cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr); list) {
    if (list->status == CAIRO_STATUS_SUCCESS)
      for (int i = 0; i < list->num_rectangles; ++i) {
        const auto& r = list->rectangles[i];
        clips.push_back({r.x, r.y, r.width, r.height});
      }
    cairo_rectangle_list_destroy(list);
  }
  if (clips.empty()) clips.push_back({0, 0, hud::WIDTH, hud::HEIGHT});
  v->render(clips);
  cairo_set_source_surface(cr, v->canvas_, 0, 0);
  cairo_paint(cr);
  if (v->testing_) {
    ++v->draws_;
    if (v->repainted_.size() < 4096) v->repainted_.insert(v->repainted_.end(), clips.begin(), clips.end());
  }
  return TRUE;
}

std::string GtkHudView::repaints_for_testing() {
  Json rects = Json::array();
  for (const Rect& r : repainted_) rects.push_back(Json::array({r.x, r.y, r.w, r.h}));
  Json out{{"draws", draws_}, {"rects", std::move(rects)}, {"frame_ms", frame_ms_}};
  draws_ = 0;
  repainted_.clear();
  return to_json_text(out);
}

}  // namespace

std::unique_ptr<HudView> make_gtk_hud_view(const WindowSpec& spec) { return std::make_unique<GtkHudView>(spec); }

}  // namespace tavro::platform

/*
 * Shows a small square window on X11, fed with frames of 32-bit pixels, and turns mouse events on
 * it into callbacks. Callers come in through the factory at the end, which turns down displays it
 * can't use before any widget is built. An accepted frame is copied into one cairo surface, the
 * window's shape is rebuilt from it and a redraw is queued; painting happens later, when GTK emits
 * the draw signal. The signal handlers are static functions that get the object's raw pointer, so
 * the object has to stay at one address until its destructor has disconnected them.
 */
#include <cairo.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstring>

#include "platform/linux/desktop/desktop_backend.h"

namespace tavro::platform {

namespace {

// The launcher's window: undecorated, above the others, no taskbar or pager entry, with an
// RGBA visual where the screen has one. The input shape follows the frame's visible pixels,
// so presses on transparent pixels reach the window below; without a compositor the window's
// own shape follows them too, so that nothing shows where the frame is transparent.
class GtkLauncherSurface final : public LauncherSurface {
 public:
  GtkLauncherSurface(const std::string& title, int x, int y, int size, Events events)
      : events_(std::move(events)), size_(size) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Holds a reference of our own, so that the pointer stays valid up to the unref in the
    // destructor, even once the widget is destroyed.
    g_object_ref_sink(window_);
    GtkWindow* w = GTK_WINDOW(window_);
    gtk_window_set_title(w, title.c_str());
    gtk_window_set_decorated(w, FALSE);
    gtk_window_set_resizable(w, FALSE);
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_skip_pager_hint(w, TRUE);
    gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_keep_above(w, TRUE);
    gtk_window_set_accept_focus(w, FALSE);
    gtk_widget_set_size_request(window_, size, size);
    gtk_window_set_default_size(w, size, size);
    gtk_widget_set_app_paintable(window_, TRUE);
    // An X window's visual is fixed when it is created, so this has to come before show_all
    // realizes the window.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) gtk_widget_set_visual(window_, rgba);
    area_ = gtk_drawing_area_new();
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_LEAVE_NOTIFY_MASK);
    gtk_container_add(GTK_CONTAINER(window_), area_);
    g_signal_connect(area_, "draw", G_CALLBACK(on_draw), this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(on_press), this);
    g_signal_connect(area_, "button-release-event", G_CALLBACK(on_release), this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(on_motion), this);
    g_signal_connect(area_, "leave-notify-event", G_CALLBACK(on_leave), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_true), nullptr);  // closed only by its owner
    // A new image surface starts out cleared, so a draw before the first present() paints only
    // transparent pixels.
    frame_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    move(x, y);
    gtk_widget_show_all(window_);
  }

  ~GtkLauncherSurface() override {
    // The handlers go first: the area is destroyed along with the window that contains it, and no
    // signal may reach this object during teardown.
    g_signal_handlers_disconnect_by_data(area_, this);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
    cairo_surface_destroy(frame_);
  }

  void present(const std::vector<std::uint32_t>& pixels, int width, int height,
               std::optional<std::pair<int, int>> move_to) override {
    // A frame of another size is dropped silently, since frame_ is never reallocated: with size_
    // 64, only 64 by 64 with exactly 4096 pixels passes.
    if (width != size_ || height != size_ || pixels.size() != static_cast<size_t>(width) * height) return;
    // Writing to the surface's memory directly needs this flush before and mark_dirty after, or
    // cairo may work with stale contents.
    cairo_surface_flush(frame_);
    unsigned char* data = cairo_image_surface_get_data(frame_);
    const int stride = cairo_image_surface_get_stride(frame_);
    cairo_region_t* shape = cairo_region_create();
    for (int y = 0; y < height; ++y) {
      const std::uint32_t* row = &pixels[static_cast<size_t>(y) * width];
      // Copied row by row because cairo chooses the stride, which may be larger than width * 4.
      std::memcpy(data + static_cast<size_t>(y) * stride, row, static_cast<size_t>(width) * 4);
      for (int x = 0; x < width;) {
        if ((row[x] >> 24) == 0) {
          ++x;
          continue;
        }
        // Joins neighbouring visible pixels into one rectangle, which keeps the region small:
        // alphas 0, 255, 128, 0 give start 1 and, with x stopping at 3, a width of 2.
        const int start = x;
        while (x < width && (row[x] >> 24) != 0) ++x;
        const cairo_rectangle_int_t run{start, y, x - start, 1};
        cairo_region_union_rectangle(shape, &run);
      }
    }
    cairo_surface_mark_dirty(frame_);
    gtk_widget_input_shape_combine_region(window_, shape);
    if (!gdk_screen_is_composited(gtk_widget_get_screen(window_))) gtk_widget_shape_combine_region(window_, shape);
    cairo_region_destroy(shape);
    if (move_to) move(move_to->first, move_to->second);
    gtk_widget_queue_draw(area_);
  }

  // The place last asked for: the X server moves the window asynchronously, so what the
  // toolkit reports can lag a drag by a few events.
  std::pair<int, int> position() const override { return position_; }
  void move(int x, int y) override {
    position_ = {x, y};
    gtk_window_move(GTK_WINDOW(window_), x, y);
  }
  void show() override {
    gtk_widget_show_all(window_);
    gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
  }
  void hide() override { gtk_widget_hide(window_); }
  bool visible() const override { return gtk_widget_get_visible(window_); }
  void set_hand_cursor(bool hand) override {
    GdkWindow* gdk = gtk_widget_get_window(area_);
    // There is no GDK window until the area is realized, so a cursor asked for earlier is not
    // remembered.
    if (!gdk) return;
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdk), hand ? "pointer" : "default");
    gdk_window_set_cursor(gdk, cursor);
    // The GDK window keeps its own reference, so ours is dropped here; a null cursor makes it use
    // its parent's.
    if (cursor) g_object_unref(cursor);
  }

 private:
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* s = static_cast<GtkLauncherSurface*>(self);
    // SOURCE replaces the target's pixels, alpha included; the default operator would blend the
    // frame over what is already there.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s->frame_, 0, 0);
    cairo_paint(cr);
    return TRUE;
  }
  // A double click reaches the owner as press, release, press, double_press, release, so its press
  // handler runs twice before double_press does.
  static gboolean on_press(GtkWidget*, GdkEventButton* e, gpointer self) {
    auto* s = static_cast<GtkLauncherSurface*>(self);
    if (e->button != 1) return TRUE;
    // The second press of a double click comes as a press and then as a double-click event.
    if (e->type == GDK_BUTTON_PRESS && s->events_.press) s->events_.press(static_cast<int>(e->x), static_cast<int>(e->y));
    if (e->type == GDK_2BUTTON_PRESS && s->events_.double_press) s->events_.double_press();
    return TRUE;
  }
  static gboolean on_release(GtkWidget*, GdkEventButton* e, gpointer self) {
    auto* s = static_cast<GtkLauncherSurface*>(self);
    if (e->button == 1 && s->events_.release) s->events_.release();
    if (e->button == 3 && s->events_.right_release) s->events_.right_release();
    return TRUE;
  }
  static gboolean on_motion(GtkWidget*, GdkEventMotion* e, gpointer self) {
    auto* s = static_cast<GtkLauncherSurface*>(self);
    // Fires with or without a button held; the last argument tells a drag with button 1 from mere
    // hovering.
    if (s->events_.motion)
      s->events_.motion(static_cast<int>(e->x), static_cast<int>(e->y), (e->state & GDK_BUTTON1_MASK) != 0);
    return TRUE;
  }
  static gboolean on_leave(GtkWidget*, GdkEventCrossing* e, gpointer self) {
    auto* s = static_cast<GtkLauncherSurface*>(self);
    // An inferior crossing means the pointer went into a child window and is still inside the
    // area.
    if (e->detail != GDK_NOTIFY_INFERIOR && s->events_.leave) s->events_.leave();
    return FALSE;
  }

  Events events_;
  int size_;
  GtkWidget* window_ = nullptr;
  GtkWidget* area_ = nullptr;
  cairo_surface_t* frame_ = nullptr;
  std::pair<int, int> position_{0, 0};
};

}  // namespace

Result<std::unique_ptr<LauncherSurface>> make_gtk_launcher_surface(const std::string& title, int x, int y, int size,
                                                                   LauncherSurface::Events events) {
  // Null until GDK has been initialized and has opened a display.
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("no display");
  if (!GDK_IS_X11_DISPLAY(display))
    return fail("this desktop session (Wayland) does not let an application place a window or keep it above the others");
  return std::unique_ptr<LauncherSurface>(std::make_unique<GtkLauncherSurface>(title, x, y, size, std::move(events)));
}

}  // namespace tavro::platform

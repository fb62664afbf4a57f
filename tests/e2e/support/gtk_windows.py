# A small GTK program for the close-app test: opens N windows, prints "ready" once they are all
# shown, and "closed" and ends once every window was closed (by its close request, never killed).
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

count = int(sys.argv[1])
title = sys.argv[2]
open_windows = []


def on_delete(window, _event):
    open_windows.remove(window)
    window.destroy()
    if not open_windows:
        print("closed", flush=True)
        Gtk.main_quit()
    return True


def on_map(_window, _event):
    if all(w.get_mapped() for w in open_windows):
        print("ready", flush=True)
    return False


for i in range(count):
    w = Gtk.Window(title=f"{title} {i}")
    w.set_default_size(200, 120)
    w.connect("delete-event", on_delete)
    w.connect("map-event", on_map)
    open_windows.append(w)
for w in open_windows:
    w.show_all()
GLib.timeout_add_seconds(120, Gtk.main_quit)  # never outlives a broken test for long
Gtk.main()

// The peer for the start-up and memory comparison: a bare GTK window with a WebKitGTK view, as
// a web-view toolkit gives it with its default settings, loading one HTML file as text. It
// prints "painted" when the page's first frame is on the screen (the same signal Tavro uses).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <sstream>

static void on_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  std::puts("painted");
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bare_webview PAGE.html\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream html;
  html << in.rdbuf();
  gtk_init(&argc, &argv);

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "painted");
  g_signal_connect(ucm, "script-message-received::painted", G_CALLBACK(on_painted), nullptr);
  WebKitUserScript* script = webkit_user_script_new(
      "requestAnimationFrame(function(){requestAnimationFrame(function(){"
      "window.webkit.messageHandlers.painted.postMessage('');});});",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.str().c_str(), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

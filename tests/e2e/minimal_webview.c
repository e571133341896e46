// The smallest WebKitGTK program that shows the setup page: the bench's baseline for start-up time
// and memory. It serves the files of one folder under lurdek://localhost/ and prints
// "geladen <uri>" to standard output when the page has loaded. Its engine is set up as the shell's
// (shell/gtk): the default web context with its default website data, process and cache model, the
// local scheme registered as local and secure, and views with the shell's WebKitSettings. A one-line
// stand-in for the shell's bridge answers the page's "resume" as a fresh start does, so that the page
// shows the same setup step as the program. Its window is presented, taking the input focus as the
// program's main window does.
//
// With LURDEK_START_TRACE set it prints its start's steps as the program does, to standard output:
// "Startphase <monotonic ms> <pid> <step>".
//
// usage: minimal_webview UI_FOLDER [PAGE]   (PAGE: a file name, index.html by default, or a full URI)

#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static void trace(const char* step) {
  static int on = -1;
  if (on < 0) on = getenv("LURDEK_START_TRACE") != NULL;
  if (!on) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  printf("Startphase %lld.%03ld %d %s\n", (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000,
         (now.tv_nsec / 1000) % 1000, (int)getpid(), step);
  fflush(stdout);
}

static const char* content_type_for(const char* path) {
  const char* dot = strrchr(path, '.');
  if (dot == NULL) return "application/octet-stream";
  if (strcmp(dot, ".html") == 0) return "text/html";
  if (strcmp(dot, ".css") == 0) return "text/css";
  if (strcmp(dot, ".js") == 0) return "text/javascript";
  if (strcmp(dot, ".png") == 0) return "image/png";
  return "application/octet-stream";
}

static void serve_file(WebKitURISchemeRequest* request, gpointer folder) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Only plain names inside the folder: nothing climbs out of it.
  if (path == NULL || path[0] != '/' || strstr(path, "..") != NULL || strchr(path + 1, '/') != NULL) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  char* step = g_strconcat("scheme request ", path, NULL);
  trace(step);
  g_free(step);
  char* file = g_build_filename((const char*)folder, path + 1, NULL);
  gchar* bytes = NULL;
  gsize length = 0;
  GError* error = NULL;
  if (!g_file_get_contents(file, &bytes, &length, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_free(file);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes, (gssize)length, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)length, content_type_for(file));
  g_object_unref(stream);
  g_free(file);
}

// What the page finds of the bridge: "resume" answers {"state":"setup"}, any other call stays open.
static const char kBridgeStandIn[] =
    "window.__LURDEK__ = {core: {invoke: function (cmd) { return cmd === 'resume' ? "
    "Promise.resolve({state: 'setup'}) : new Promise(function () {}); }}};";

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer unused) {
  (void)unused;
  if (event == WEBKIT_LOAD_COMMITTED) trace("load committed main");
  if (event != WEBKIT_LOAD_FINISHED) return;
  trace("load finished main");
  printf("geladen %s\n", webkit_web_view_get_uri(view));
  fflush(stdout);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s UI_FOLDER [PAGE]\n", argv[0]);
    return 2;
  }
  trace("program");
  gtk_init(&argc, &argv);
  trace("toolkit");
  char* folder = g_canonicalize_filename(argv[1], NULL);
  const char* page = argc > 2 ? argv[2] : "index.html";
  // A full address is loaded as it is; a plain name is a file of the folder.
  char* uri = strstr(page, "://") != NULL ? g_strdup(page) : g_strconcat("lurdek://localhost/", page, NULL);

  WebKitWebContext* context = webkit_web_context_get_default();
  trace("default web context");
  webkit_web_context_register_uri_scheme(context, "lurdek", serve_file, folder, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_local(security, "lurdek");
  webkit_security_manager_register_uri_scheme_as_secure(security, "lurdek");
  trace("web context");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Minimal WebView");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  WebKitSettings* settings = webkit_settings_new();
  g_object_set(settings, "enable-developer-extras", FALSE, "allow-file-access-from-file-urls", FALSE,
               "allow-universal-access-from-file-urls", FALSE, "javascript-can-access-clipboard", FALSE,
               NULL);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* stand_in =
      webkit_user_script_new(kBridgeStandIn, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(content, stand_in);
  webkit_user_script_unref(stand_in);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                            settings, "user-content-manager", content, NULL));
  trace("web view created main");
  g_object_unref(settings);
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  trace("load requested main");
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  // Presented as the program presents its main window: with the input focus, so that the page's
  // focused field blinks its caret and the engine draws those frames in both.
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  g_free(uri);
  g_free(folder);
  return 0;
}

/* Reference for the window's channel benchmark: WebKitGTK's own floor for a
 * custom scheme. A bare window registers the same secure, CORS-enabled scheme,
 * loads an empty page under vireta://app/, runs the benchmark's page script in
 * it, and answers every POST with the bytes it carried (a JSON text sent to
 * .../test_log is printed instead, as the test build of vireta does). Nothing
 * else happens between WebKit handing over the body and taking the answer.
 *   VIRETA_TEST_PAGE_SCRIPT='...' vireta_bare_scheme */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void answer(WebKitURISchemeRequest* request, int status, const char* type, GBytes* body) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(body));
  webkit_uri_scheme_response_set_status(response, status, NULL);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  char length[32];
  snprintf(length, sizeof length, "%zu", g_bytes_get_size(body));
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Content-Length", length);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

/* The whole body, read as fast as the stream gives it. */
static GBytes* read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return g_bytes_new(NULL, 0);
  gsize size = 1 << 20, used = 0;
  if (G_IS_SEEKABLE(stream) && g_seekable_can_seek(G_SEEKABLE(stream)) &&
      g_seekable_seek(G_SEEKABLE(stream), 0, G_SEEK_END, NULL, NULL)) {
    size = (gsize)g_seekable_tell(G_SEEKABLE(stream)) + 1;
    g_seekable_seek(G_SEEKABLE(stream), 0, G_SEEK_SET, NULL, NULL);
  }
  char* data = g_malloc(size);
  for (;;) {
    if (used == size) data = g_realloc(data, size *= 2);
    gssize n = g_input_stream_read(stream, data + used, size - used, NULL, NULL);
    if (n <= 0) break;
    used += (gsize)n;
  }
  g_object_unref(stream);
  return g_bytes_new_take(data, used);
}

static const char kPage[] = "<!doctype html><title>bare</title>";

static void on_scheme(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || strcmp(method, "POST") != 0) {
    answer(request, 200, "text/html", g_bytes_new_static(kPage, sizeof kPage - 1));
    return;
  }
  GBytes* body = read_body(request);
  if (g_str_has_suffix(path, "/test_log")) {
    /* {"text":"..."}: printed as vireta's test_log does. */
    gsize n = 0;
    const char* text = g_bytes_get_data(body, &n);
    printf("vireta-test: %.*s\n", (int)n, text);
    fflush(stdout);
    answer(request, 200, "application/json", g_bytes_new_static("null", 4));
  } else {
    answer(request, 200, "application/octet-stream", g_bytes_ref(body));
  }
  g_bytes_unref(body);
}

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* script = getenv("VIRETA_TEST_PAGE_SCRIPT");
  if (script) webkit_web_view_evaluate_javascript(view, script, -1, NULL, NULL, NULL, NULL, NULL);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "vireta", on_scheme, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "vireta");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vireta");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "vireta://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

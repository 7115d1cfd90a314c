/* Downloads into the window's page: the custom scheme's GET against a loopback
 * HTTP GET from the vireta://app page (an answer allowed for that origin only),
 * the same 50 MiB from memory both ways, timed in the page with performance.now().
 * Prints "vireta-test: get <scheme ms...> | <loopback ms...>".
 *   vireta_scheme_get [runs] */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

/* SIZE is 50 MiB (50 << 20 = 52,428,800 bytes). `body` is filled once in main and then only read,
   both by the scheme handler and by the loopback thread. `port` must be set before on_load builds
   the page script, and `runs` is taken from argv. */
#define SIZE (50u << 20)
static char* body;
static int port;
static int runs = 7;

/* Takes ownership of `bytes` and unrefs it once the response is handed over, so callers pass a
   fresh reference. No status is set here, only headers. */
static void answer(WebKitURISchemeRequest* request, const char* type, GBytes* bytes) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(bytes));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  char length[32];
  snprintf(length, sizeof length, "%zu", g_bytes_get_size(bytes));
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Content-Length", length);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

/* Dispatches on the path suffix. /blob answers with the shared buffer wrapped as static bytes,
   with no copy; /log prints what the page posts; any other path gets the empty page. */
static void on_scheme(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (g_str_has_suffix(path, "/blob")) return answer(request, "application/octet-stream", g_bytes_new_static(body, SIZE));
  if (g_str_has_suffix(path, "/log")) {
    GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
    char text[4096] = {0};
    gsize n = 0;
    /* Reads at most 4095 bytes into the zeroed buffer, so `text` stays NUL-terminated and a longer
       log is cut off. */
    if (in) g_input_stream_read_all(in, text, sizeof text - 1, &n, NULL, NULL), g_object_unref(in);
    printf("vireta-test: get %s\n", text);
    fflush(stdout);
    return answer(request, "text/plain", g_bytes_new_static("", 0));
  }
  static const char page[] = "<!doctype html><title>get</title>";
  answer(request, "text/html", g_bytes_new_static(page, sizeof page - 1));
}

/* One request per connection: the same bytes, for the app's origin only. */
static void* serve_loopback(void* arg) {
  /* Points at main's local `listener`, which stays alive because main stays in gtk_main. */
  int listener = *(int*)arg;
  for (;;) {
    int fd = accept(listener, NULL, NULL);
    if (fd < 0) return NULL;
    char head[8192];
    ssize_t got = 0, k;
    /* Reads only until the end of the head (or 8191 bytes), ending the string after every recv so
       strstr stays in bounds. Whatever was requested, the same whole blob is sent back. */
    while (got < (ssize_t)sizeof head - 1 && (k = recv(fd, head + got, sizeof head - 1 - got, 0)) > 0) {
      got += k;
      head[got] = 0;
      if (strstr(head, "\r\n\r\n")) break;
    }
    char out[512];
    int n = snprintf(out, sizeof out,
                     "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %u\r\n"
                     "Access-Control-Allow-Origin: vireta://app\r\nConnection: close\r\n\r\n",
                     SIZE);
    send(fd, out, (size_t)n, MSG_NOSIGNAL);
    /* Loops over partial sends and stops on an error, such as the page closing the connection. */
    for (size_t sent = 0; sent < SIZE;) {
      ssize_t w = send(fd, body + sent, SIZE - sent, MSG_NOSIGNAL);
      if (w <= 0) break;
      sent += (size_t)w;
    }
    close(fd);
  }
}

/* The script alternates a scheme fetch and a loopback fetch for runs+1 rounds and drops round 0 as
   warm-up (k>0). With runs=7 that is 8 rounds and 7 times per side. A body of the wrong length
   throws, so nothing is posted to /log. */
static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  char* script = g_strdup_printf(
      "(async()=>{const time=async(u)=>{const t=performance.now();const b=await (await fetch(u)).arrayBuffer();"
      "if(b.byteLength!==%u)throw new Error('short');return Math.round(performance.now()-t);};const s=[],l=[];"
      "for(let k=0;k<=%d;k++){const a=await time('vireta://app/blob');const c=await time('http://127.0.0.1:%d/blob');"
      "if(k>0){s.push(a);l.push(c);}}"
      "await fetch('vireta://app/log',{method:'POST',body:s.join(' ')+' | '+l.join(' ')});})();",
      SIZE, runs, port);
  webkit_web_view_evaluate_javascript(view, script, -1, NULL, NULL, NULL, NULL, NULL);
  g_free(script);
}

int main(int argc, char** argv) {
  /* Read before gtk_init. atoi on a non-number gives 0, which means one discarded round and two
     empty lists. */
  if (argc > 1) runs = atoi(argv[1]);
  gtk_init(&argc, &argv);
  body = malloc(SIZE);
  for (size_t i = 0; i < SIZE; ++i) body[i] = (char)(i * 31);
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a = {.sin_family = AF_INET, .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
  socklen_t len = sizeof a;
  /* sin_port is zero, so the kernel picks a free port, and getsockname reads it back. */
  if (bind(listener, (struct sockaddr*)&a, sizeof a) != 0 || listen(listener, 8) != 0 ||
      getsockname(listener, (struct sockaddr*)&a, &len) != 0)
    return 1;
  port = ntohs(a.sin_port);
  pthread_t thread;
  /* Started before the page loads, so the listener is already accepting when the script fetches. */
  pthread_create(&thread, NULL, serve_loopback, &listener);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "vireta", on_scheme, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "vireta");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vireta");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "vireta://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

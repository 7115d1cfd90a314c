// The desktop window: GTK 3 with a WebKitGTK 4.1 web view. The interface is
// served from the embedded files under vireta://app/, a secure, CORS-enabled
// scheme whose origin never changes, so local storage persists. Commands are
// fetch POSTs to vireta://app/__ipc/<command>.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/opener.h"
#include "shell/embedded.h"
#include "shell/gref.h"
#include "shell/shell.h"
#include "shell/transport.h"
#include "shell/window_icons.h"

namespace vireta {

namespace {

constexpr std::string_view kAppPrefix = "vireta://app/";
constexpr const char* kCloseWaitsText = "Guardando los cambios antes de cerrar…";
// While a close waits, the page is asked this often whether it answers; one
// unanswered for longer than kPageBusyAfter means its main thread is at work.
constexpr guint kPingEveryMs = 250;
constexpr gint64 kPageBusyAfterUs = 1000000;
constexpr const char* kCloseWaitsCss =
    ".vireta-close-waits { background-color: #0f172a; color: #f8fafc; border: 1px solid #334155; padding: 18px 28px;"
    " border-radius: 10px; font-size: 15px; }";

// The body's container is kept alive by the bytes that WebKit reads, never copied.
template <class Owned>
GBytes* bytes_of(Owned body) {
  auto* owned = new Owned(std::move(body));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<Owned*>(p); }, owned);
}

// The built-in icons, every size, so the window manager picks the one it needs.
// An icon that does not decode is left out: the window opens without it.
void set_window_icons(GtkWindow* window) {
  GList* icons = nullptr;
  for (const auto& png : window_icon_pngs()) {
    auto loader = GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) continue;
    const bool read = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) != FALSE;
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE;
    GdkPixbuf* pixbuf = read && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (pixbuf) icons = g_list_append(icons, g_object_ref(pixbuf));
  }
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, GBytes* bytes,
            const std::string& csp = {}, bool packed = false) {
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto response = GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // The page reads only headers set here, not the content type above.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(length).c_str());
  if (!csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  if (packed) soup_message_headers_append(headers, "X-Vireta-Packed", "gzip");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string body,
            const std::string& csp = {}) {
  finish(request, status, content_type, bytes_of(std::move(body)), csp);
}

// WebKit hands a custom scheme's answer to the page 8 KB at a time, each piece a message
// between its processes: a 275 MB record took minutes to arrive. A large JSON or text answer
// goes packed (gzip at its fastest level, some tenth of its size for a record) and the page
// unpacks it; a raw answer (a picture, an archive) is mostly packed already.
constexpr std::size_t kPackFrom = std::size_t{1} << 20;

std::optional<std::string> gzip(std::string_view data) {
  z_stream s{};
  if (deflateInit2(&s, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string out;
  constexpr std::size_t kStep = std::size_t{64} << 20;
  std::size_t fed = 0;
  int flush = Z_NO_FLUSH;
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    if (s.avail_in == 0 && flush == Z_NO_FLUSH) {
      const std::size_t n = std::min(kStep, data.size() - fed);
      s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + fed));
      s.avail_in = static_cast<uInt>(n);
      fed += n;
      if (fed == data.size()) flush = Z_FINISH;
    }
    const std::size_t used = out.size();
    out.resize(used + (std::size_t{1} << 20));
    s.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    s.avail_out = static_cast<uInt>(out.size() - used);
    result = deflate(&s, flush);
    out.resize(out.size() - s.avail_out);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) break;
  }
  deflateEnd(&s);
  if (result != Z_STREAM_END) return std::nullopt;
  return out;
}

// An answer as WebKit takes it; made where the command ended, off the main thread for most.
struct WebAnswer {
  int status = 0;
  std::string content_type;
  GBytes* bytes = nullptr;
  bool packed = false;
};

WebAnswer web_answer(EncodedAnswer answer) {
  if (answer.bytes.empty() && answer.text.size() >= kPackFrom) {
    if (auto packed = gzip(answer.text))
      return {answer.status, std::move(answer.content_type), bytes_of(std::move(*packed)), true};
  }
  GBytes* bytes = answer.bytes.empty() ? bytes_of(std::move(answer.text)) : bytes_of(std::move(answer.bytes));
  return {answer.status, std::move(answer.content_type), bytes, false};
}

// Reads the call's body into the request, at most `limit` bytes: false when
// there are more. The scheme's stream tells no length, so after a first small
// read one buffer is reserved for most bodies (its pages are only faulted in
// as the body fills them, on huge pages) and it is never copied whole again;
// larger bodies grow it by doubling.
bool read_body(WebKitURISchemeRequest* request, Request& req, std::size_t limit) {
  constexpr std::size_t kFirstRead = std::size_t{1} << 20;
  constexpr std::size_t kReserve = std::size_t{64} << 20;
  constexpr std::size_t kStep = std::size_t{4} << 20;
  auto stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return true;
  std::size_t used = 0;
  std::size_t size = std::min(kFirstRead, limit + 1);
  for (;;) {
    const std::span<char> room = body_room(req, size);
    const gssize n = g_input_stream_read(stream.get(), room.data() + used, size - used, nullptr, nullptr);
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
    if (used > limit) return false;
    if (used < size) continue;
    if (size == kFirstRead) body_reserve(req, std::min(kReserve, limit + 1));
    size = std::min(size < kReserve ? size + kStep : size * 2, limit + 1);
  }
  (void)body_room(req, used);
  return true;
}

// Failures to open are the desktop's to report; the page has moved on.
void open_external(const std::string& uri) { (void)open_uri(uri); }

class WindowShell final : public Shell {
 public:
  explicit WindowShell(ShellDeps deps) : deps_(std::move(deps)) {}

  void attach(ExitHandshake& exit) override { exit_ = &exit; }

  void emit(std::string_view event, const nlohmann::json& payload) override {
#ifdef VIRETA_TEST_HOOKS
    // Lets the smoke test play a page that never answers a close request.
    if (std::getenv("VIRETA_TEST_SILENT_PAGE") && event == "app-close-requested") return;
#endif
    const Json detail = {{"event", event}, {"payload", payload}};
    std::string script = "window.dispatchEvent(new CustomEvent('vireta-native',{detail:" +
                         detail.dump(-1, ' ', true, Json::error_handler_t::replace) + "}));";
    run_on_main([this, script = std::move(script)] {
      if (view_)
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
  }

  void say_close_waits() override {
    run_on_main([this] {
      if (!window_ || !close_waits_) return;
      const std::string title = deps_.config.window.title + " — " + kCloseWaitsText;
      gtk_window_set_title(window_, title.c_str());
      gtk_widget_show(close_waits_);
    });
  }

  void request_exit(int code) override {
    run_on_main([this, code] {
      exit_code_ = code;
      if (loop_) g_main_loop_quit(loop_);
    });
  }

  Result<void> build() {
    if (!gtk_init_check(nullptr, nullptr)) return fail("no se pudo abrir la pantalla (DISPLAY)");
    auto manager = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", deps_.data_dir.c_str(), "base-cache-directory", deps_.cache_dir.c_str(), nullptr));
    context_ = GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    webkit_web_context_register_uri_scheme(context_.get(), "vireta", on_scheme, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, "vireta");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vireta");

    const auto& w = deps_.config.window;
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, w.title.c_str());
    gtk_window_set_default_size(window_, w.width, w.height);
    GdkGeometry hints{};
    hints.min_width = w.min_width;
    hints.min_height = w.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (w.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window_, w.resizable);
    gtk_window_set_decorated(window_, w.decorations);
    set_window_icons(window_);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
#ifndef NDEBUG
    webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
    webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
#ifdef VIRETA_TEST_HOOKS
    webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                                std::getenv("VIRETA_TEST_CONSOLE") != nullptr);
#else
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
#endif
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
#ifdef VIRETA_TEST_HOOKS
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
#endif
    // The words of a waiting close are the window's own: the page may be too busy to draw.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
    close_waits_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_halign(close_waits_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(close_waits_, GTK_ALIGN_CENTER);
    gtk_widget_set_no_show_all(close_waits_, TRUE);
    auto css = GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(), kCloseWaitsCss, -1, nullptr);
    GtkStyleContext* style = gtk_widget_get_style_context(close_waits_);
    gtk_style_context_add_class(style, "vireta-close-waits");
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    GtkWidget* spinner = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(spinner));
    GtkWidget* label = gtk_label_new(kCloseWaitsText);
    gtk_container_add(GTK_CONTAINER(close_waits_), spinner);
    gtk_container_add(GTK_CONTAINER(close_waits_), label);
    // Shown now, drawn only once their box is shown: the window's show_all leaves the box out.
    gtk_widget_show(spinner);
    gtk_widget_show(label);
#ifdef VIRETA_TEST_HOOKS
    g_signal_connect(label, "map", G_CALLBACK(on_close_waits_shown), nullptr);
#endif
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), close_waits_);
    gtk_container_add(GTK_CONTAINER(window_), overlay);
    return {};
  }

  int run() override {
    loop_ = g_main_loop_new(nullptr, FALSE);
    for (int sig : {SIGINT, SIGTERM}) g_unix_signal_add(sig, on_signal, this);
    webkit_web_view_load_uri(view_, (std::string(kAppPrefix) + deps_.config.window.url).c_str());
    gtk_widget_show_all(GTK_WIDGET(window_));
    g_main_loop_run(loop_);
    if (ping_source_ != 0) g_source_remove(ping_source_);
    ping_source_ = 0;
#ifdef VIRETA_TEST_HOOKS
    // How long the page's main thread kept a waiting close without an answer, for the window checks.
    if (ping_count_ > 0) {
      const gint64 out = ping_sent_ != 0 ? g_get_monotonic_time() - ping_sent_ : 0;
      std::printf("vireta-test: close page longest unanswered %lld ms\n",
                  static_cast<long long>(std::max(longest_unanswered_, out) / 1000));
      std::fflush(stdout);
    }
#endif
    // Destroying the window ends the web and network processes with us.
    GtkWidget* window = GTK_WIDGET(window_);
    view_ = nullptr;
    window_ = nullptr;
    gtk_widget_destroy(window);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    return exit_code_;
  }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) noexcept {
    auto* shell = static_cast<WindowShell*>(self);
    if (shell->exit_ && !shell->exit_->on_close_requested()) {
      shell->watch_page();
      return TRUE;
    }
    shell->request_exit(0);
    return TRUE;
  }

  // A held close waits on the page. Its main thread may be busy for as long as
  // a large record takes (a save, a copy): the watchdog counts only time the
  // page answers. WebKit's own responsiveness flag is checked only when WebKit
  // waits on the page (input, loads), so the page is asked here.
  void watch_page() {
    if (ping_source_ != 0 || !view_) return;
    ping_source_ = g_timeout_add(kPingEveryMs, on_ping_tick, this);
    on_ping_tick(this);
  }

  static gboolean on_ping_tick(gpointer self) noexcept {
    auto* shell = static_cast<WindowShell*>(self);
    if (!shell->view_ || !shell->exit_) return G_SOURCE_CONTINUE;
    const gint64 now = g_get_monotonic_time();
    if (shell->ping_sent_ != 0) {
      if (now - shell->ping_sent_ > kPageBusyAfterUs) shell->exit_->page_busy(true);
      return G_SOURCE_CONTINUE;
    }
#ifdef VIRETA_TEST_HOOKS
    shell->ping_count_++;
#endif
    shell->ping_sent_ = now;
    webkit_web_view_evaluate_javascript(shell->view_, "0", -1, nullptr, nullptr, nullptr, on_ping_answer, shell);
    return G_SOURCE_CONTINUE;
  }

  // An error (the page gone, a load under way) is an answer too: nothing there is working.
  static void on_ping_answer(GObject* view, GAsyncResult* result, gpointer self) noexcept {
    auto* shell = static_cast<WindowShell*>(self);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
#ifdef VIRETA_TEST_HOOKS
    shell->longest_unanswered_ = std::max(shell->longest_unanswered_, g_get_monotonic_time() - shell->ping_sent_);
#endif
    shell->ping_sent_ = 0;
    if (shell->exit_) shell->exit_->page_busy(false);
  }

#ifdef VIRETA_TEST_HOOKS
  // The window checks read the words a waiting close shows from here: the label as drawn.
  static void on_close_waits_shown(GtkWidget* label, gpointer) noexcept {
    std::printf("vireta-test: close waits shown: %s\n", gtk_label_get_text(GTK_LABEL(label)));
    std::fflush(stdout);
  }

  // Tests and benchmarks: report when the page has loaded and run a script in
  // it, so the window's channel can be driven from outside.
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) noexcept {
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (std::getenv("VIRETA_TEST_REPORT_LOAD")) {
      std::printf("vireta-test: loaded %lld\n", static_cast<long long>(g_get_monotonic_time()));
      std::fflush(stdout);
    }
    if (const char* script = std::getenv("VIRETA_TEST_PAGE_SCRIPT")) {
      webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  }
#endif

  static gboolean on_signal(gpointer self) noexcept {
    auto* shell = static_cast<WindowShell*>(self);
    if (!shell->exit_) return G_SOURCE_CONTINUE;
    if (shell->exit_->on_exit_requested(std::nullopt))
      shell->request_exit(0);
    else
      shell->watch_page();
    return G_SOURCE_CONTINUE;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) noexcept {
    // window.open: never a second window; allowed addresses go to the system.
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri && opener_allows(uri) && webkit_navigation_action_is_user_gesture(action)) open_external(uri);
    return nullptr;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) noexcept {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view target = uri ? uri : "";
    const bool link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    const guint mods = webkit_navigation_action_get_modifiers(action);
    const bool main_button = webkit_navigation_action_get_mouse_button(action) == 1;
    const bool no_alt_meta = (mods & (GDK_MOD1_MASK | GDK_META_MASK)) == 0;
    const bool ctrl_shift = (mods & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // A link with target _blank: the system opens it.
      if (link && main_button && no_alt_meta && opener_allows(target)) open_external(std::string(target));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (target.starts_with(kAppPrefix) || target == "about:blank" || target.starts_with("blob:")) {
      if (link && ctrl_shift && main_button && no_alt_meta) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    if (link && main_button && no_alt_meta && ctrl_shift && opener_allows(target)) {
      open_external(std::string(target));
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // The web view asks for a drag's data while it moves over the page, at no position:
  // its files are kept until the drop, which gives where they landed. Only then are they
  // granted and handed to the page.
  static void on_drag_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer self) noexcept {
    // Out of memory while reading a drag: that drop is lost, the window goes on.
    try {
      static_cast<WindowShell*>(self)->take_drag_data(context, data);
    } catch (const std::exception&) {
    }
  }

  void take_drag_data(GdkDragContext* context, GtkSelectionData* data) {
    WindowShell* shell = this;
    if (shell->drag_.get() != context) {
      shell->drag_ = GRef<GdkDragContext>::retain(context);
      shell->drag_paths_.clear();
      shell->drop_at_.reset();
    }
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return;
    std::vector<std::string> paths;
    for (gchar** u = uris; *u; ++u) {
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
    if (paths.empty()) return;
    shell->drag_paths_ = std::move(paths);
    if (shell->drop_at_) shell->deliver_drop();
  }

  // FALSE lets the web view go on with the drop, so the page's own drop handler still runs.
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer self) noexcept {
    auto* shell = static_cast<WindowShell*>(self);
    if (shell->drag_.get() != context) {
      shell->drag_ = GRef<GdkDragContext>::retain(context);
      shell->drag_paths_.clear();
    }
    shell->drop_at_ = std::make_pair(x, y);
    try {
      shell->deliver_drop();
    } catch (const std::exception&) {
    }
    return FALSE;
  }

  void deliver_drop() {
    if (drag_paths_.empty()) return;
    Json paths = Json::array();
    for (const auto& path : drag_paths_) {
      deps_.grants.record(path);
      paths.push_back(path);
    }
    emit("files-dropped", {{"paths", paths}, {"x", drop_at_->first}, {"y", drop_at_->second}});
    drag_ = {};
    drag_paths_.clear();
    drop_at_.reset();
  }

  static void on_scheme(WebKitURISchemeRequest* request, gpointer self) noexcept {
    try {
      static_cast<WindowShell*>(self)->serve(request);
    } catch (const std::exception& e) {
      // No memory for a body the limits allow: this call fails, the window goes on.
      finish(request, 500, "text/plain; charset=utf-8", std::string(e.what()));
    }
  }

  void serve(WebKitURISchemeRequest* request) {
    const std::string path = webkit_uri_scheme_request_get_path(request);
    if (!path.starts_with("/__ipc/")) {
      auto asset = find_asset(path);
      if (!asset) return finish(request, 500, "text/plain", "interface files missing");
      const std::string csp = asset->is_html ? deps_.config.content_security_policy() : std::string();
      return finish(request, 200, asset->content_type, std::move(asset->body), csp);
    }
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    // Only the app's own pages may call: same-origin POSTs carry no Origin,
    // so the Referer names the calling page.
    if (!method || std::string_view(method) != "POST" || !referer ||
        !std::string_view(referer).starts_with(kAppPrefix) || (origin && std::string_view(origin) != "vireta://app")) {
      return finish(request, 403, "text/plain", "Forbidden");
    }
    std::vector<std::pair<std::string, std::string>> list;
    std::string content_type;
    if (headers) {
      SoupMessageHeadersIter it;
      soup_message_headers_iter_init(&it, headers);
      const char *name, *value;
      while (soup_message_headers_iter_next(&it, &name, &value)) {
        if (g_ascii_strcasecmp(name, "Content-Type") == 0) content_type = value;
        list.emplace_back(name, value);
      }
    }
    auto req = build_request(percent_decode_path(path.substr(7)), content_type, std::move(list));
    // The page's bytes are already in memory here, but a call over its
    // command's limit is still refused before it is copied or run.
    const std::size_t limit = deps_.dispatcher.body_limit(req.command);
    if (!read_body(request, req, limit))
      return finish(request, 413, "text/plain; charset=utf-8", body_too_large_text(req.command, limit));
    g_object_ref(request);
    deps_.dispatcher.dispatch(std::move(req), [request](Answer answer) {
      WebAnswer web = web_answer(encode_answer(std::move(answer)));
      run_on_main([request, web = std::move(web)]() {
        finish(request, web.status, web.content_type, web.bytes, {}, web.packed);
        g_object_unref(request);
      });
    });
  }

  ShellDeps deps_;
  ExitHandshake* exit_ = nullptr;
  GRef<WebKitWebContext> context_;
  GtkWindow* window_ = nullptr;       // owned by GTK's toplevel list
  WebKitWebView* view_ = nullptr;     // owned by window_
  GtkWidget* close_waits_ = nullptr;  // owned by window_: the words of a waiting close
  guint ping_source_ = 0;             // the page's watch while a close waits
  gint64 ping_sent_ = 0;              // when the unanswered ping went; 0: none out
#ifdef VIRETA_TEST_HOOKS
  int ping_count_ = 0;
  gint64 longest_unanswered_ = 0;
#endif
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  GRef<GdkDragContext> drag_;  // held so a later drag cannot reuse its address
  std::vector<std::string> drag_paths_;
  std::optional<std::pair<int, int>> drop_at_;
};

}  // namespace

Result<std::unique_ptr<Shell>> make_window_shell(ShellDeps deps) {
  auto shell = std::make_unique<WindowShell>(std::move(deps));
  if (auto ok = shell->build(); !ok) return fail(ok.error());
  return std::unique_ptr<Shell>(std::move(shell));
}

}  // namespace vireta

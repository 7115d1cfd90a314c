// The application's configuration record: identity, the one window, the
// content security policy, the permission set of the shell's built-in
// operations and the updater's settings. Generated at build time from
// config/; nothing in it changes at run time.
//
//   const AppConfig config = build_configuration();
//   window.set_title(config.product_name);
#pragma once

#include <string>
#include <vector>

namespace vireta {

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  int width, height;
  int min_width, min_height;
  bool centered;
  bool resizable, maximizable, minimizable, closable;
  bool file_drop_native;  // false: drops reach the page's own handling
  bool decorations, visible, focus;
};

struct UpdaterConfig {
  std::string endpoint;    // https://<host>/updates/latest.json
  std::string public_key;  // base64 of the two-line minisign public-key file
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string package_name;
  WindowConfig window;
  // The policy; `connect_src_origins` go inside its connect-src directive.
  std::string csp;
  std::vector<std::string> connect_src_origins;
  // Built-in shell operations the page may call ("dialog.open", ...).
  std::vector<std::string> permissions;
  UpdaterConfig updater;

  // The policy text with the channel origins placed in connect-src; `serve_origin`
  // is serve mode's own origin (empty in the window).
  [[nodiscard]] std::string content_security_policy(const std::string& serve_origin = {}) const;
  [[nodiscard]] bool permits(const std::string& operation) const;
};

// Built once, at start-up, on a thread of its own.
AppConfig build_configuration();

}  // namespace vireta

// GTK's native file and message dialogs for the window. Every path a dialog
// returns is recorded, so the commands that read or write outside the
// projects folder accept it for the rest of this run.
#include <gtk/gtk.h>

#include <optional>

#include "platform/path_text.h"
#include "shell/dialogs.h"

namespace vireta {

namespace {

// One entry of a chooser's filter list: its shown name and the extensions it matches.
struct Filter {
  std::string name;
  std::vector<std::string> extensions;
};

// "*.[tT][iI][fF]": GTK's patterns are case-sensitive, our users' files are not.
std::string case_insensitive_pattern(const std::string& ext) {
  // Example: "tif" gives "*.[tT][iI][fF]"; "mp3" gives "*.[mM][pP]3".
  std::string out = "*.";
  for (char c : ext) {
    const auto lower = static_cast<char>(g_ascii_tolower(c)), upper = static_cast<char>(g_ascii_toupper(c));
    // Digits and other bytes without case are copied as they are.
    if (lower == upper) {
      out += c;
    } else {
      out += std::string("[") + lower + upper + "]";
    }
  }
  return out;
}

std::vector<Filter> filters_of(const Request& req) {
  std::vector<Filter> out;
  // A raw request or one without a "filters" array gets no filters; an entry without a name gets
  // an empty one and non-string extensions are skipped.
  if (req.raw || !req.args.contains("filters") || !req.args["filters"].is_array()) return out;
  for (const auto& f : req.args["filters"]) {
    Filter filter{f.value("name", std::string()), {}};
    if (f.contains("extensions") && f["extensions"].is_array()) {
      for (const auto& e : f["extensions"]) {
        if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      }
    }
    out.push_back(std::move(filter));
  }
  return out;
}

std::string text_arg(const Request& req, const char* key, std::string fallback = {}) {
  // A raw request, a missing key or a non-string value all yield `fallback`.
  if (req.raw || !req.args.contains(key) || !req.args[key].is_string()) return fallback;
  return req.args[key].get<std::string>();
}

bool bool_arg(const Request& req, const char* key) {
  // Only a JSON true counts; the string "true" gives false.
  return !req.raw && req.args.contains(key) && req.args[key].is_boolean() && req.args[key].get<bool>();
}

// Answers the last visible top-level window in GTK's list, or null, in which case the dialog opens
// without a parent.
GtkWindow* active_window() {
  GList* list = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = list; l; l = l->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WINDOW(l->data);
  }
  g_list_free(list);
  return found;
}

// Made on the heap for each chooser and deleted in on_response; `grants` must outlive the dialog.
struct Pending {
  Reply reply;
  PathGrants* grants;
  bool multiple;
  bool save;
};

// The chosen names as the call's answer: one, all, or null when cancelled.
Answer chosen(GtkDialog* dialog, gint response, Pending& pending) {
  // Cancel, closing the window or any response other than accept answers null and records nothing.
  if (response != GTK_RESPONSE_ACCEPT) return Answer::null();
  GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
  Json paths = Json::array();
  for (GSList* f = files; f; f = f->next) {
    // Each name is recorded in the grants before it goes into the answer.
    pending.grants->record(static_cast<char*>(f->data));
    paths.push_back(static_cast<char*>(f->data));
  }
  g_slist_free_full(files, g_free);
  if (pending.multiple) return Answer::json(std::move(paths));
  // A single-choice dialog answers its first name, or null when none came back.
  return paths.empty() ? Answer::null() : Answer::json(paths[0]);
}

// Runs as a C signal callback, hence noexcept; the flag keeps the dialog from being destroyed
// twice when the throw comes from reply, and `pending` is deleted on every path.
void on_response(GtkDialog* dialog, gint response, gpointer data) noexcept {
  auto* pending = static_cast<Pending*>(data);
  // Out of memory while collecting the names: the call fails, the window goes on.
  bool destroyed = false;
  try {
    Answer answer = chosen(dialog, response, *pending);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    destroyed = true;
    pending->reply(std::move(answer));
  } catch (...) {
    if (!destroyed) gtk_widget_destroy(GTK_WIDGET(dialog));
  }
  delete pending;
}

void run_chooser(Request req, Reply reply, PathGrants& grants, bool save) {
  // A save dialog ignores "directory" and "multiple".
  const bool directory = !save && bool_arg(req, "directory");
  const bool multiple = !save && bool_arg(req, "multiple");
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string default_path = text_arg(req, "defaultPath");
  // Checked before GTK sees it, since c_str() would cut the text at its first NUL.
  if (auto ok = check_path_text(default_path); !ok) return reply(Answer::failure(ok.error()));
  const std::string title = text_arg(req, "title", save ? "Guardar" : "Abrir");
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(title.c_str(), active_window(), action, "_Cancelar", GTK_RESPONSE_CANCEL,
                                  save ? "_Guardar" : "_Abrir", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // Save: "report.pdf" only fills the name; "/home/u/report.pdf" also opens /home/u. Open: only an
  // absolute path sets the folder.
  if (!default_path.empty()) {
    if (save) {
      gchar* dir = g_path_get_dirname(default_path.c_str());
      gchar* base = g_path_get_basename(default_path.c_str());
      if (g_path_is_absolute(default_path.c_str())) gtk_file_chooser_set_current_folder(chooser, dir);
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(dir);
      g_free(base);
    } else if (g_path_is_absolute(default_path.c_str())) {
      gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    }
  }
  for (const auto& f : filters_of(req)) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // Each extension becomes one case-insensitive pattern of the filter.
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, case_insensitive_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  // The Pending's ownership passes to the response handler, which deletes it.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response),
                   (new Pending{std::move(reply), &grants, multiple, save}));
  gtk_widget_show(dialog);
}

// OK and Yes answer true; Cancel, No and closing the window answer false; the heap-held Reply is
// deleted after use.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) noexcept {
  auto* reply = static_cast<Reply*>(data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  (*reply)(Answer::json(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES));
  delete reply;
}

}  // namespace

void native_open_dialog(Request req, Reply reply, PathGrants& grants) {
  // The request and reply are moved into the task run_on_main receives; `grants` is captured by
  // reference.
  run_on_main([req = std::move(req), reply = std::move(reply), &grants]() mutable {
    run_chooser(std::move(req), std::move(reply), grants, false);
  });
}

void native_save_dialog(Request req, Reply reply, PathGrants& grants) {
  run_on_main([req = std::move(req), reply = std::move(reply), &grants]() mutable {
    run_chooser(std::move(req), std::move(reply), grants, true);
  });
}

void native_message_dialog(Request req, Reply reply) {
  run_on_main([req = std::move(req), reply = std::move(reply)]() mutable {
    // Unknown kinds fall back to info, unknown button sets to a single OK.
    const std::string kind = text_arg(req, "kind", "info"), buttons = text_arg(req, "buttons", "ok");
    const GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                                : kind == "warning" ? GTK_MESSAGE_WARNING
                                                    : GTK_MESSAGE_INFO;
    const GtkButtonsType set = buttons == "okCancel" ? GTK_BUTTONS_OK_CANCEL
                               : buttons == "yesNo"  ? GTK_BUTTONS_YES_NO
                                                     : GTK_BUTTONS_OK;
    GtkWidget* dialog =
        gtk_message_dialog_new(active_window(), GTK_DIALOG_MODAL, type, set, "%s", text_arg(req, "message").c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), text_arg(req, "title", "Vireta").c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new Reply(std::move(reply)));
    gtk_widget_show(dialog);
  });
}

}  // namespace vireta

/*
 * Carries out the page's "op" calls. handle_operation checks the name against the permission set
 * and the services added, reduces the arguments to a JSON object, and hands the call to the
 * handler for that operation, which answers through the Responder. Dialogs, launches and reveals
 * are asynchronous. Their state travels as a heap-allocated Pending or Reveal through GLib
 * callbacks, and each callback takes ownership with unique_ptr, then answers or passes the state
 * on. A reveal tries the file manager on the session bus first and falls back to opening the
 * item's folder. Impl::last_folder is set when an open dialog is accepted and read whenever a
 * dialog starts.
 */
#include <cerrno>
#include <cstring>

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include "context/permissions.h"
#include "platform/system.h"
#include "shell/shell_impl.h"

namespace rs::shell {

namespace {

using Impl = ShellBuilder::Impl;
using json = nlohmann::json;

// Keeps a responder alive across an asynchronous GLib call.
struct Pending {
    // Shared ownership keeps the responder alive until the callback answers, long after the caller
    // has returned.
    std::shared_ptr<Responder> responder;
    // When true, the dialog answers with an array of paths rather than a single string.
    bool multiple = false;
    // Used to store last_folder, so Impl must outlive the dialog.
    Impl* impl = nullptr;
};

// Only a JSON true counts. The string "true", the number 1, or a missing key all read as false.
bool flag(const json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

// A missing or non-string value reads as the empty string.
std::string text(const json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "*.[pP][nN][gG]": GTK's patterns are case-sensitive, the filters are not.
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    // Each letter becomes a bracket pair, and wildcard characters are bracketed so they match
    // literally. For example, "a?b" becomes "*.[aA][?][bB]". Other bytes, non-ASCII ones included,
    // are copied as they are and match case-sensitively.
    for (unsigned char c : extension) {
        if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(g_ascii_tolower(c));
            pattern += static_cast<char>(g_ascii_toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

// Each object in "filters" becomes one filter named by its "name" (empty if absent). Entries that
// are not objects, and extensions that are not strings, are skipped. A filter with no patterns is
// still added.
void add_filters(GtkFileChooser* chooser, const json& args) {
    auto it = args.find("filters");
    if (it == args.end() || !it->is_array()) {
        return;
    }
    for (const auto& entry : *it) {
        if (!entry.is_object()) {
            continue;
        }
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, text(entry, "name").c_str());
        // The extensions as the page gave them, without the pattern wrapping, go to
        // set_filter_extensions together with the filter.
        auto* listed = new std::vector<std::string>();
        auto extensions = entry.find("extensions");
        if (extensions != entry.end() && extensions->is_array()) {
            for (const auto& extension : *extensions) {
                if (extension.is_string()) {
                    listed->push_back(extension.get<std::string>());
                    gtk_file_filter_add_pattern(
                        filter, any_case_pattern(extension.get<std::string>()).c_str());
                }
            }
        }
        set_filter_extensions(filter, listed);
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// Where an open dialog starts: the folder of its last choice, else the home folder. A
// chooser given no folder opens on its "Recent" list, where a typed path leads nowhere.
std::string start_folder(const Impl& impl) {
    // last_folder is reused only while it still names an existing directory.
    if (!impl.last_folder.empty() && g_file_test(impl.last_folder.c_str(), G_FILE_TEST_IS_DIR)) {
        return impl.last_folder;
    }
    return g_get_home_dir();
}

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Ownership is taken first, so Pending is freed on every path, cancel included.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    // The answer is null on cancel, a path string for a single choice, and an array (possibly
    // empty) when multiple is set.
    json answer = nullptr;
    // Anything but acceptance is a cancel; the chosen files are read only when accepted.
    if (response == GTK_RESPONSE_ACCEPT) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        // The folder that holds what was chosen, also when its path was typed from elsewhere.
        if (char* first = gtk_file_chooser_get_filename(chooser)) {
            gchar* folder = g_path_get_dirname(first);
            pending->impl->last_folder = folder;
            g_free(folder);
            g_free(first);
        }
        if (pending->multiple) {
            answer = json::array();
            GSList* names = gtk_file_chooser_get_filenames(chooser);
            for (GSList* item = names; item != nullptr; item = item->next) {
                answer.push_back(platform::path_text(static_cast<const char*>(item->data)));
            }
            g_slist_free_full(names, g_free);
        } else if (char* name = gtk_file_chooser_get_filename(chooser)) {
            answer = platform::path_text(name);
            g_free(name);
        }
    }
    // The answer is sent before the dialog's reference from gtk_file_chooser_native_new is
    // dropped.
    pending->responder->resolve(answer.dump());
    g_object_unref(dialog);
}

void show_dialog(Impl& impl, bool save, const json& args, std::shared_ptr<Responder> responder) {
    // A save dialog ignores the "directory" and "multiple" flags.
    bool directory = !save && flag(args, "directory");
    bool multiple = !save && flag(args, "multiple");
    GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWindow* parent = impl.window != nullptr ? GTK_WINDOW(impl.window) : nullptr;
    // The page names the dialog's task; without a title it bears the window's.
    std::string title = text(args, "title");
    if (title.empty() && parent != nullptr && gtk_window_get_title(parent) != nullptr) {
        title = gtk_window_get_title(parent);
    }
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (!directory) {
        add_filters(chooser, args);
    }
    // The save dialog starts at the path the page suggests, when its folder exists.
    const std::string start = save ? text(args, "defaultPath") : std::string();
    std::string folder = start_folder(impl);
    if (!start.empty()) {
        gchar* dir = g_path_get_dirname(start.c_str());
        if (g_file_test(dir, G_FILE_TEST_IS_DIR) && g_path_is_absolute(dir)) {
            folder = dir;
        }
        g_free(dir);
    }
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!start.empty() && !g_str_has_suffix(start.c_str(), "/")) {
            gchar* name = g_path_get_basename(start.c_str());
            gtk_file_chooser_set_current_name(chooser, name);
            g_free(name);
        }
    }
    if (save) {
        // The save branch hands the dialog and the responder to show_save_dialog, and no Pending
        // is made here.
        show_save_dialog(impl, dialog, std::move(responder));
        return;
    }
    // Freed by on_dialog_response when the dialog answers.
    auto* pending = new Pending{std::move(responder), multiple, &impl};
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// A D-Bus error message carries a remote error prefix. Stripping it in place leaves the page with
// only the readable text.
std::string error_text(GError* error) {
    if (g_dbus_error_is_remote_error(error)) {
        g_dbus_error_strip_remote_error(error);
    }
    return error->message;
}

void on_uri_launched(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &error)) {
        pending->responder->resolve("null");
    } else {
        pending->responder->reject(error_text(error));
        g_error_free(error);
    }
}

void open_url(Impl& impl, const context::Permission& permission, const std::string& url,
              std::shared_ptr<Responder> responder) {
    // The scope check comes first, so even the recording test mode refuses addresses outside the
    // permission's scope.
    if (!context::scope_allows(permission, url)) {
        responder->reject("Not allowed to open the address " + url);
        return;
    }
    // In recording mode the address is only stored for the probe to read, and the call resolves at
    // once without launching anything.
    if (impl.hooks.record_opened) {
        impl.opened.push_back(url);
        responder->resolve("null");
        return;
    }
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, on_uri_launched,
                                            new Pending{std::move(responder), false, &impl});
}

// uri is the item's file URI. folder is filled in by open_folder and is used only in the failure
// text.
struct Reveal {
    std::shared_ptr<Responder> responder;
    std::string uri;
    std::string folder;
};

void on_folder_opened(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &error)) {
        reveal->responder->resolve("null");
        return;
    }
    // The launcher's error text is discarded. The rejection names the folder path instead, which
    // is empty when the folder has no local path.
    g_error_free(error);
    reveal->responder->reject("Couldn't open the folder " + reveal->folder + ".");
}

// Without a file manager service the folder itself is opened, by whatever the desktop opens
// folders with; the item is then not selected, but the person sees where it is.
void open_folder(std::unique_ptr<Reveal> reveal) {
    GFile* file = g_file_new_for_uri(reveal->uri.c_str());
    GFile* parent = g_file_get_parent(file);
    g_object_unref(file);
    // An item with no parent (a filesystem root) is opened itself.
    GFile* folder = parent != nullptr ? parent : g_file_new_for_uri(reveal->uri.c_str());
    char* uri = g_file_get_uri(folder);
    char* path = g_file_get_path(folder);
    reveal->folder = path != nullptr ? platform::path_text(path) : std::string();
    g_free(path);
    g_object_unref(folder);
    std::string folder_uri = uri;
    g_free(uri);
    g_app_info_launch_default_for_uri_async(folder_uri.c_str(), nullptr, nullptr, on_folder_opened,
                                            reveal.release());
}

// Any failed call, including a session bus that has no FileManager1 service, falls back to opening
// the folder.
void on_items_shown(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
        reveal->responder->resolve("null");
        return;
    }
    g_error_free(error);
    open_folder(std::move(reveal));
}

// Without a session bus, the reveal falls back to opening the folder.
void on_reveal_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (bus == nullptr) {
        g_error_free(error);
        open_folder(std::move(reveal));
        return;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", reveal->uri.c_str());
    // ShowItems takes "(ass)": the list of item URIs, here just one, and a startup id, here empty.
    // A timeout of -1 means the bus default.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems",
                           g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, on_items_shown, reveal.release());
    g_object_unref(bus);
}

// Asks the desktop's file manager, over the session bus, to show the item selected; without
// one, opens the item's folder.
void reveal_item(const std::string& path, std::shared_ptr<Responder> responder) {
    // A missing path is rejected without touching the bus. On glibc the text reads "No such file
    // or directory (os error 2)".
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        responder->reject(std::string(std::strerror(ENOENT)) + " (os error " +
                          std::to_string(ENOENT) + ")");
        return;
    }
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    g_object_unref(file);
    // The Reveal is freed by whichever callback ends the chain.
    auto* reveal = new Reveal{std::move(responder), uri, {}};
    g_free(uri);
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_reveal_bus, reveal);
}

// The operations each service brings; an operation of a service that was not added does not
// exist, whatever the permission set says.
bool service_added(const Impl& impl, std::string_view operation) {
    // Operations are matched by name prefix. For example, "opener.openUrl" needs the Opener
    // service. Any other prefix counts as always added.
    if (operation.starts_with("dialog.")) {
        return impl.has_plugin(Plugin::Dialog);
    }
    if (operation.starts_with("opener.")) {
        return impl.has_plugin(Plugin::Opener);
    }
    return true;
}

} // namespace

void handle_operation(Impl& impl, const std::string& name, const std::string& args_json,
                      std::shared_ptr<Responder> responder) {
    const context::Permission* permission = context::find_permission(name);
    // An unknown operation and a service that was not added get the same rejection, so the page
    // cannot tell them apart.
    if (permission == nullptr || !service_added(impl, name)) {
        responder->reject("Operation " + name + " not allowed");
        return;
    }
    // Parsing does not throw. Invalid JSON, or JSON that is not an object, becomes {}, so every
    // lookup then reads as empty or false.
    json args = json::parse(args_json, nullptr, false);
    if (!args.is_object()) {
        args = json::object();
    }
    if (name == "app.getVersion") {
        // The version is answered as a JSON string.
        responder->resolve(json(impl.context->version).dump());
    } else if (name == "dialog.open" || name == "dialog.save") {
        show_dialog(impl, name == "dialog.save", args, std::move(responder));
    } else if (name == "opener.openUrl") {
        open_url(impl, *permission, text(args, "url"), std::move(responder));
    } else if (name == "opener.revealItemInDir") {
        reveal_item(text(args, "path"), std::move(responder));
    } else {
        // Listening and the page-side operations need nothing more of the window.
        responder->resolve("null");
    }
}

} // namespace rs::shell

// The test build's request channel: one JSON request per line on standard input, one JSON
// answer per line on standard output. The application itself never opens it.
//
//   {"id": 1, "op": "loaded"}                      answers once the page has loaded
//   {"id": 2, "op": "eval", "js": "return 1 + 1"}  runs an async function body in the page
//   {"id": 3, "op": "screenshot", "path": "..."}   saves the visible page as PNG
//   {"id": 4, "op": "geometry"}                    the web view's place on the screen
//   {"id": 5, "op": "move", "x": 0, "y": 0}        moves the window
//   {"id": 6, "op": "dialogs"}                     the shown windows other than the main one
//   {"id": 7, "op": "opener", "record": false}     the opener launches for real from now on
//   {"id": 8, "op": "opened"}                      addresses the opener recorded
//   {"id": 9, "op": "notice"}                      the message shown instead of the page, or null
//   {"id": 10, "op": "close"}                      asks the window to close, as its close button

#include <cstdio>

#include <cairo.h>
#include <nlohmann/json.hpp>

#include "platform/system.h"
#include "shell/shell_impl.h"

// Last: the X headers define macros (Status, None) that clash with names of our own headers.
#include <gdk/gdkx.h>

namespace rs::shell {

namespace {

using Impl = ShellBuilder::Impl;
using json = nlohmann::json;

void answer(long long id, bool ok, json value) {
    json line = {{"id", id}, {"ok", ok}};
    line[ok ? "value" : "error"] = std::move(value);
    std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

struct Call {
    Impl* impl;
    long long id;
    std::string path;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    if (value == nullptr) {
        answer(call->id, false, error != nullptr ? error->message : "evaluation failed");
        if (error != nullptr) {
            g_error_free(error);
        }
        return;
    }
    json out = nullptr;
    if (!jsc_value_is_undefined(value)) {
        char* text = jsc_value_to_json(value, 0);
        if (text != nullptr) {
            out = json::parse(text, nullptr, false);
            g_free(text);
        }
    }
    g_object_unref(value);
    answer(call->id, true, out);
}

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* error = nullptr;
    cairo_surface_t* surface =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (surface == nullptr) {
        answer(call->id, false, error != nullptr ? error->message : "no snapshot");
        if (error != nullptr) {
            g_error_free(error);
        }
        return;
    }
    cairo_status_t status = cairo_surface_write_to_png(surface, call->path.c_str());
    cairo_surface_destroy(surface);
    answer(call->id, status == CAIRO_STATUS_SUCCESS, call->path);
}

std::string utf8(const char* text) {
    return text != nullptr ? text : "";
}

// Every shown window but the main one: its X window, its kind and what a person reads in it.
json shown_dialogs(const Impl& impl) {
    json list = json::array();
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        if (widget == impl.window || !gtk_widget_get_visible(widget)) {
            continue;
        }
        json entry = {{"title", utf8(gtk_window_get_title(GTK_WINDOW(widget)))}};
        GdkWindow* window = gtk_widget_get_window(widget);
        if (window != nullptr && GDK_IS_X11_WINDOW(window)) {
            entry["xid"] = static_cast<unsigned long>(gdk_x11_window_get_xid(window));
        }
        if (GTK_IS_MESSAGE_DIALOG(widget)) {
            gchar* text = nullptr;
            gchar* detail = nullptr;
            g_object_get(widget, "text", &text, "secondary-text", &detail, nullptr);
            entry["kind"] = "question";
            entry["text"] = utf8(text);
            entry["detail"] = utf8(detail);
            g_free(text);
            g_free(detail);
        } else if (GTK_IS_FILE_CHOOSER(widget)) {
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
            gchar* name = gtk_file_chooser_get_current_name(chooser);
            gchar* folder = gtk_file_chooser_get_current_folder(chooser);
            entry["kind"] = "file";
            entry["name"] = utf8(name);
            entry["folder"] = folder != nullptr ? platform::path_text(folder) : std::string();
            g_free(name);
            g_free(folder);
        } else {
            entry["kind"] = "window";
        }
        list.push_back(std::move(entry));
    }
    g_list_free(windows);
    return list;
}

void handle(Impl& impl, const json& request) {
    long long id = request.value("id", 0LL);
    std::string op = request.value("op", "");
    if (op == "loaded") {
        if (impl.page_loaded) {
            answer(id, true, nullptr);
        } else {
            impl.waiting_for_load.push_back(id);
        }
    } else if (op == "eval") {
        std::string body = request.value("js", "");
        webkit_web_view_call_async_javascript_function(impl.view, body.c_str(), -1, nullptr,
                                                       nullptr, nullptr, nullptr, on_evaluated,
                                                       new Call{&impl, id, {}});
    } else if (op == "screenshot") {
        webkit_web_view_get_snapshot(impl.view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                     WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, on_snapshot,
                                     new Call{&impl, id, request.value("path", "")});
    } else if (op == "geometry") {
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(impl.view));
        gint x = 0;
        gint y = 0;
        if (window != nullptr) {
            gdk_window_get_origin(window, &x, &y);
        }
        GtkAllocation size;
        gtk_widget_get_allocation(GTK_WIDGET(impl.view), &size);
        answer(id, true, {{"x", x}, {"y", y}, {"width", size.width}, {"height", size.height}});
    } else if (op == "move") {
        gtk_window_move(GTK_WINDOW(impl.window), request.value("x", 0), request.value("y", 0));
        answer(id, true, nullptr);
    } else if (op == "dialogs") {
        answer(id, true, shown_dialogs(impl));
    } else if (op == "opener") {
        impl.hooks.record_opened = request.value("record", true);
        answer(id, true, nullptr);
    } else if (op == "opened") {
        answer(id, true, impl.opened);
    } else if (op == "notice") {
        answer(id, true,
               impl.notice != nullptr ? json(gtk_label_get_text(GTK_LABEL(impl.notice))) : json());
    } else if (op == "close") {
        answer(id, true, nullptr);
        if (impl.window != nullptr) {
            gtk_window_close(GTK_WINDOW(impl.window));
        }
    } else {
        answer(id, false, "unknown request " + op);
    }
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
    auto& impl = *static_cast<Impl*>(data);
    gchar* line = nullptr;
    gsize length = 0;
    GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        g_free(line);
        return G_SOURCE_REMOVE;
    }
    if (line != nullptr) {
        json request = json::parse(line, nullptr, false);
        g_free(line);
        if (request.is_object()) {
            handle(impl, request);
        }
    }
    return G_SOURCE_CONTINUE;
}

} // namespace

void start_probe(Impl& impl) {
    GIOChannel* channel = g_io_channel_unix_new(0);
    g_io_channel_set_encoding(channel, nullptr, nullptr);
    g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, &impl);
    g_io_channel_unref(channel);
}

void probe_page_loaded(Impl& impl) {
    for (long long id : impl.waiting_for_load) {
        answer(id, true, nullptr);
    }
    impl.waiting_for_load.clear();
}

} // namespace rs::shell

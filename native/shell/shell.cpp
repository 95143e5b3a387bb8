#include "shell/shell.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include <nlohmann/json.hpp>

#include "context/security_policy.h"
#include "shell/bridge_script.h"
#include "shell/shell_impl.h"

namespace rs::shell {

namespace {

using Impl = ShellBuilder::Impl;

std::string page_uri(const context::AppContext& context) {
    return std::string(context::PAGE_ORIGIN) + "/" + context.window.url;
}

const char* content_type_of(std::string_view key) {
    if (key.ends_with(".html")) {
        return "text/html";
    }
    if (key.ends_with(".css")) {
        return "text/css";
    }
    if (key.ends_with(".js")) {
        return "text/javascript";
    }
    return "application/octet-stream";
}

void finish_not_found(WebKitURISchemeRequest* request, const char* message) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void finish_with_stream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size,
                        const char* content_type, const std::string* policy) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(response, content_type);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    std::string type = std::string(content_type) + "; charset=utf-8";
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    if (policy != nullptr) {
        soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// The page's own files, each with the security policy and the stored script hashes.
void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& impl = *static_cast<Impl*>(data);
    const auto& context = *impl.context;
    const char* requested = webkit_uri_scheme_request_get_path(request);
    std::string key = requested != nullptr ? requested : "";
    // An address that names no file means the start document.
    if (key.empty() || key == "/") {
        key = "/" + context.window.url;
    }
    auto bytes = context.assets.get(key);
    if (!bytes) {
        finish_not_found(request, "Not found");
        return;
    }
    std::string policy = context::policy_with_script_hashes(context.security_policy,
                                                            context.assets.script_hashes(key));
    auto size = static_cast<gint64>(bytes->size());
    auto* holder = new std::string(std::move(*bytes));
    GBytes* gbytes = g_bytes_new_with_free_func(
        holder->data(), holder->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        holder);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
    finish_with_stream(request, stream, size, content_type_of(key), &policy);
    g_object_unref(stream);
    g_bytes_unref(gbytes);
}

// The local-file protocol: asset://localhost/{percent-encoded full path}; every path is in scope.
void on_asset_request(WebKitURISchemeRequest* request, gpointer) {
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    std::string prefix = std::string(context::ASSET_ORIGIN) + "/";
    if (uri.rfind(prefix, 0) != 0) {
        finish_not_found(request, "Not found");
        return;
    }
    std::string encoded = uri.substr(prefix.size());
    encoded = encoded.substr(0, encoded.find_first_of("?#"));
    char* path = g_uri_unescape_string(encoded.c_str(), nullptr);
    if (path == nullptr || path[0] == '\0') {
        g_free(path);
        finish_not_found(request, "Not found");
        return;
    }
    GFile* file = g_file_new_for_path(path);
    GError* error = nullptr;
    GFileInputStream* stream = g_file_read(file, nullptr, &error);
    g_object_unref(file);
    if (stream == nullptr) {
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        g_free(path);
        return;
    }
    gint64 size = -1;
    if (GFileInfo* info = g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE,
                                                         nullptr, nullptr)) {
        size = g_file_info_get_size(info);
        g_object_unref(info);
    }
    gchar* guessed = g_content_type_guess(path, nullptr, 0, nullptr);
    gchar* mime = g_content_type_get_mime_type(guessed);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), size);
    webkit_uri_scheme_response_set_content_type(
        response, mime != nullptr ? mime : "application/octet-stream");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_free(mime);
    g_free(guessed);
    g_object_unref(stream);
    g_free(path);
}

bool from_own_page(const Impl& impl) {
    const char* uri = webkit_web_view_get_uri(impl.view);
    std::string origin = std::string(context::PAGE_ORIGIN) + "/";
    return uri != nullptr && std::strncmp(uri, origin.c_str(), origin.size()) == 0;
}

std::string item_text(JSCValue* array, guint index) {
    JSCValue* item = jsc_value_object_get_property_at_index(array, index);
    std::string text;
    if (item != nullptr && jsc_value_is_string(item)) {
        char* raw = jsc_value_to_string(item);
        text = raw;
        g_free(raw);
    }
    if (item != nullptr) {
        g_object_unref(item);
    }
    return text;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
    auto& impl = *static_cast<Impl*>(data);
    auto responder = std::make_shared<ScriptReply>(reply, jsc_value_get_context(message));
    // The shell's operations are granted only to the page the application serves itself.
    if (!from_own_page(impl)) {
        responder->reject("Not allowed for this page");
        return TRUE;
    }
    if (!jsc_value_is_array(message)) {
        responder->reject("Malformed call");
        return TRUE;
    }
    std::string kind = item_text(message, 0);
    std::string name = item_text(message, 1);
    std::string args = item_text(message, 2);
    try {
        if (kind == "command") {
            bool handled =
                impl.handler && impl.handler(impl.handle, *impl.state, name, args, *responder);
            if (!handled) {
                responder->reject("Command " + name + " not found");
            }
        } else if (kind == "op") {
            handle_operation(impl, name, args, responder);
        } else {
            responder->reject("Malformed call");
        }
    } catch (const std::exception& error) {
        responder->reject(error.what());
    }
    return TRUE;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto& impl = *static_cast<Impl*>(data);
    for (const auto& listener : impl.listeners) {
        listener(impl.handle, *impl.state, WindowEvent::CloseRequested);
    }
    // The close goes on: the window is destroyed.
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto& impl = *static_cast<Impl*>(data);
    impl.window = nullptr;
    impl.request_exit(impl.exit_code.value_or(0));
}

// The page's scripts have run by now, so its event listeners are in place: the listeners of the
// window hear of it first (they may have events of their own for the new page), then the events
// held while the page was loading are delivered.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& impl = *static_cast<Impl*>(data);
    if (event == WEBKIT_LOAD_FINISHED) {
        impl.page_loaded = true;
        for (const auto& listener : impl.listeners) {
            listener(impl.handle, *impl.state, WindowEvent::PageLoaded);
        }
        impl.flush_events();
        probe_page_loaded(impl);
    }
}

void set_window_icon(GtkWindow* window, const context::AppContext& context) {
    GList* pictures = nullptr;
    for (auto png : context.window_icon) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        if (loader == nullptr) {
            continue;
        }
        bool ok = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) != FALSE;
        ok = gdk_pixbuf_loader_close(loader, nullptr) != FALSE && ok;
        GdkPixbuf* picture = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
        if (picture != nullptr) {
            pictures = g_list_append(pictures, g_object_ref(picture));
        }
        g_object_unref(loader);
    }
    // No picture loaded means no icon of our own, and nothing to say about it.
    if (pictures != nullptr) {
        gtk_window_set_icon_list(window, pictures);
    }
    g_list_free_full(pictures, g_object_unref);
}

// The web engine the view runs in: local storage and the rest of the view's data live in the
// user's data folder, under the application's identifier, and the page's own addresses (and, when
// allowed, the local-file ones) are served by the shell.
WebKitWebContext* make_web_context(Impl& impl) {
    const auto& context = *impl.context;
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), context.identifier.c_str(), nullptr);
    gchar* cache_dir =
        g_build_filename(g_get_user_cache_dir(), context.identifier.c_str(), nullptr);
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    webkit_web_context_register_uri_scheme(web_context, std::string(context::PAGE_SCHEME).c_str(),
                                           on_page_request, &impl, nullptr);
    if (context.asset_protocol.enabled) {
        webkit_web_context_register_uri_scheme(web_context,
                                               std::string(context::ASSET_SCHEME).c_str(),
                                               on_asset_request, &impl, nullptr);
    }
    return web_context;
}

// What the page's own addresses get before their scripts run, the bridge script, and the
// message handler through which the page's calls arrive.
WebKitUserContentManager* make_content_manager(Impl& impl) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string bridge = bridge_script(*impl.context);
    std::string own_pages = std::string(context::PAGE_ORIGIN) + "/*";
    const gchar* allow[] = {own_pages.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    std::string signal = std::string("script-message-with-reply-received::") + MESSAGE_HANDLER;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), &impl);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, MESSAGE_HANDLER,
                                                                           nullptr);
    return content;
}

// The view that shows the page, told when a load of it finishes.
WebKitWebView* make_web_view(Impl& impl) {
    WebKitWebContext* web_context = make_web_context(impl);
    WebKitUserContentManager* content = make_content_manager(impl);
    WebKitSettings* view_settings = webkit_settings_new();
    // The page is a plain form and gains nothing from accelerated compositing, which without a
    // GPU runs through software OpenGL: drawn without it, the page looks the same, appears
    // sooner and the web process holds about 90 MiB less (see docs/benchmarks.md).
    webkit_settings_set_hardware_acceleration_policy(view_settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                              "user-content-manager", content, "settings",
                                              view_settings, nullptr));
    g_object_unref(view_settings);
    g_object_unref(content);
    g_object_unref(web_context);
    // The page copies a problem report to the clipboard when no mail program opens; that
    // happens after the shell has answered, when the engine no longer counts the copy as part
    // of the person's click and would refuse it. The page is the application's own.
    webkit_settings_set_javascript_can_access_clipboard(webkit_web_view_get_settings(view), TRUE);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &impl);
    return view;
}

// The window around the view, as the window settings describe it.
GtkWindow* make_window(Impl& impl) {
    const auto& context = *impl.context;
    const auto& settings = context.window;
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    impl.window = GTK_WIDGET(window);
    gtk_window_set_title(window, settings.title.c_str());
    gtk_window_set_default_size(window, settings.width, settings.height);
    GdkGeometry limits{};
    limits.min_width = settings.min_width;
    limits.min_height = settings.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(window, settings.resizable);
    gtk_window_set_decorated(window, settings.decorations);
    gtk_window_set_deletable(window, settings.closable);
    set_window_icon(window, context);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(impl.view));
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), &impl);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &impl);
    return window;
}

gboolean flush_events_now(gpointer data) {
    static_cast<Impl*>(data)->flush_events();
    return G_SOURCE_REMOVE;
}

gboolean quit_loop(gpointer data) {
    auto& impl = *static_cast<Impl*>(data);
    if (impl.loop != nullptr) {
        g_main_loop_quit(impl.loop);
    }
    return G_SOURCE_REMOVE;
}

} // namespace

void WindowHandle::emit(std::string_view event, std::string payload_json) {
    m_impl.emit(event, std::move(payload_json));
}

void WindowHandle::request_exit(int code) {
    m_impl.request_exit(code);
}

ScriptReply::ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : m_reply(webkit_script_message_reply_ref(reply))
    , m_context(JSC_CONTEXT(g_object_ref(context))) {
}

ScriptReply::~ScriptReply() {
    if (!m_done) {
        webkit_script_message_reply_return_error_message(m_reply, "The call was not answered");
    }
    webkit_script_message_reply_unref(m_reply);
    g_object_unref(m_context);
}

void ScriptReply::resolve(std::string json) {
    if (m_done) {
        return;
    }
    m_done = true;
    // The answer travels as its JSON text; the page parses it. Never an empty value.
    JSCValue* value = jsc_value_new_string(m_context, json.c_str());
    webkit_script_message_reply_return_value(m_reply, value);
    g_object_unref(value);
}

void ScriptReply::reject(std::string message) {
    if (m_done) {
        return;
    }
    m_done = true;
    webkit_script_message_reply_return_error_message(m_reply, message.c_str());
}

bool ShellBuilder::Impl::has_plugin(Plugin plugin) const {
    return std::find(plugins.begin(), plugins.end(), plugin) != plugins.end();
}

void ShellBuilder::Impl::emit(std::string_view event, std::string payload_json) {
    std::lock_guard lock(events_mutex);
    if (stopped) {
        return;
    }
    events.emplace_back(std::string(event), std::move(payload_json));
    // One pending flush carries every event queued until it runs, in order.
    if (!flush_pending) {
        flush_pending = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, flush_events_now, this, nullptr);
    }
}

void ShellBuilder::Impl::flush_events() {
    std::vector<std::pair<std::string, std::string>> batch;
    {
        std::lock_guard lock(events_mutex);
        flush_pending = false;
        // A page that is loading has no listeners yet: its events wait for it, unless it was
        // given up for good.
        if (!page_loaded && notice == nullptr && !stopped) {
            return;
        }
        batch.swap(events);
        if (stopped || batch.empty()) {
            return;
        }
    }
    std::string script = "window.";
    script += DELIVER_FUNCTION;
    script += " && window.";
    script += DELIVER_FUNCTION;
    script += "([";
    bool first = true;
    for (const auto& [event, payload] : batch) {
        if (!first) {
            script += ',';
        }
        first = false;
        script += '[';
        script += nlohmann::json(event).dump();
        script += ',';
        script += payload.empty() ? std::string("null") : payload;
        script += ']';
    }
    script += "]);";
    // A page that was given up is not run again, not even for a script.
    if (view != nullptr && notice == nullptr) {
        webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

void ShellBuilder::Impl::request_exit(int code) {
    {
        std::lock_guard lock(events_mutex);
        if (stopped) {
            return;
        }
        stopped = true;
    }
    exit_code = code;
    // Safe from any thread: the loop is quit on the window thread.
    g_idle_add_full(G_PRIORITY_HIGH, quit_loop, this, nullptr);
}

ShellBuilder::ShellBuilder()
    : m_state(std::make_shared<ManagedState>())
    , m_impl(new Impl) {
    m_impl->state = m_state;
}

ShellBuilder& ShellBuilder::plugin(Plugin plugin) {
    m_impl->plugins.push_back(plugin);
    return *this;
}

ShellBuilder& ShellBuilder::invoke_handler(CommandHandler handler) {
    m_impl->handler = std::move(handler);
    return *this;
}

ShellBuilder& ShellBuilder::on_window_event(WindowEventListener listener) {
    m_impl->listeners.push_back(std::move(listener));
    return *this;
}

ShellBuilder& ShellBuilder::test_hooks(TestHooks hooks) {
    m_impl->hooks = hooks;
    return *this;
}

AppHandle& ShellBuilder::handle() {
    return m_impl->handle;
}

Result<int> ShellBuilder::run(context::AppContext app_context) {
    Impl& impl = *m_impl;
    if (!gtk_init_check(nullptr, nullptr)) {
        return fail("cannot open the display");
    }
    impl.context.emplace(std::move(app_context));
    const auto& context = *impl.context;
    context.assets.setup();

    impl.view = make_web_view(impl);
    watch_page_process(impl);
    if (context.window.file_drop) {
        connect_file_drop(impl);
    }
    GtkWindow* window = make_window(impl);
    impl.start_uri = page_uri(context);
    webkit_web_view_load_uri(impl.view, impl.start_uri.c_str());
    if (context.window.visible) {
        gtk_widget_show_all(GTK_WIDGET(window));
        if (context.window.focus) {
            gtk_window_present(window);
        }
    }
    if (impl.hooks.probe) {
        start_probe(impl);
    }

    impl.loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(impl.loop);
    return impl.exit_code.value_or(0);
}

} // namespace rs::shell

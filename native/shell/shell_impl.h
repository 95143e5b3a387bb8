#pragma once

// Inner parts of the window shared by the shell's own sources. Only native/shell includes GTK.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/shell.h"

namespace rs::shell {

class WindowHandle final : public AppHandle {
public:
    explicit WindowHandle(ShellBuilder::Impl& impl)
        : m_impl(impl) {}
    void emit(std::string_view event, std::string payload_json) override;
    void request_exit(int code) override;

private:
    ShellBuilder::Impl& m_impl;
};

} // namespace rs::shell

struct rs::shell::ShellBuilder::Impl {
    std::shared_ptr<ManagedState> state;
    std::vector<Plugin> plugins;
    CommandHandler handler;
    std::vector<WindowEventListener> listeners;
    TestHooks hooks;
    std::optional<context::AppContext> context;
    WindowHandle handle{*this};

    GMainLoop* loop = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::optional<int> exit_code;
    bool page_loaded = false;
    // The folder that held the last choice of an open dialog; where the next one starts.
    std::string last_folder;

    // The page's address at launch, loaded again when the page's process ends unexpectedly;
    // the recent unexpected ends (monotonic microseconds); the message shown in the page's place
    // once the page has been given up.
    std::string start_uri;
    std::vector<gint64> page_process_ends;
    GtkWidget* notice = nullptr;

    // Events wait here until the window thread delivers them as one batch.
    std::mutex events_mutex;
    std::vector<std::pair<std::string, std::string>> events;
    bool flush_pending = false;
    bool stopped = false;

    // One drag from outside: whether it is over the window, a leave waiting to be confirmed
    // and a drop waiting for its data.
    bool drag_inside = false;
    guint pending_leave = 0;
    bool drop_pending = false;

    // Test build: addresses the opener was asked to open, and requests waiting for the page.
    std::vector<std::string> opened;
    std::vector<long long> waiting_for_load;

    bool has_plugin(Plugin plugin) const;
    void emit(std::string_view event, std::string payload_json);
    void request_exit(int code);
    void flush_events();
};

namespace rs::shell {

// A reply to one script message of the page, answerable once, from the window thread.
class ScriptReply final : public Responder {
public:
    ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context);
    ~ScriptReply() override;
    ScriptReply(const ScriptReply&) = delete;
    ScriptReply& operator=(const ScriptReply&) = delete;
    void resolve(std::string json) override;
    void reject(std::string message) override;

private:
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
    bool m_done = false;
};

// The shell operations of the page (dialogs, opener, version, events).
void handle_operation(ShellBuilder::Impl& impl, const std::string& name,
                      const std::string& args_json, std::shared_ptr<Responder> responder);

// The extensions (without the dot) a file filter of a dialog stands for; the filter owns the list.
void set_filter_extensions(GtkFileFilter* filter, std::vector<std::string>* extensions);
const std::vector<std::string>* filter_extensions(GtkFileFilter* filter);

// Shows a prepared save dialog and answers the chosen path, which always ends in an extension of
// the chosen filter; a name that gains the extension and exists is replaced only when the person
// says so.
void show_save_dialog(ShellBuilder::Impl& impl, GtkFileChooserNative* dialog,
                      std::shared_ptr<Responder> responder);

// Turns drags of files from outside into the file-drop notifications of the page.
void connect_file_drop(ShellBuilder::Impl& impl);

// Shown in the window instead of a page whose process keeps ending.
inline constexpr const char* PAGE_FAILED_TEXT =
    "The window stopped working several times in a row. Close Reelsmith and open it again.";

// Loads the page afresh when its process ends unexpectedly, a few times at most.
void watch_page_process(ShellBuilder::Impl& impl);

// The test build's request channel on standard input.
void start_probe(ShellBuilder::Impl& impl);
void probe_page_loaded(ShellBuilder::Impl& impl);

} // namespace rs::shell

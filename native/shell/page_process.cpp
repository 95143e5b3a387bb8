// When WebKit's web process, which runs the page, ends unexpectedly, the window would go on
// showing its last picture and ignore every click. The page is loaded afresh instead, as at
// launch; a render keeps running on the native side and its events reach the fresh page. A page
// that keeps crashing is not reloaded forever: after a few ends in a short time the window shows
// a plain message in its place.

#include <algorithm>

#include "shell/shell_impl.h"

namespace rs::shell {

namespace {

using Impl = ShellBuilder::Impl;

// Up to this many fresh starts within CRASH_SPAN_US; the next end inside that span is final.
constexpr std::size_t PAGE_RELOADS = 3;
constexpr gint64 CRASH_SPAN_US = 60 * G_USEC_PER_SEC;

void show_notice(Impl& impl) {
    // The web view stays alive, out of the window, so that nothing holding it is left dangling.
    GtkWidget* view = GTK_WIDGET(impl.view);
    g_object_ref(view);
    gtk_container_remove(GTK_CONTAINER(impl.window), view);
    GtkWidget* label = gtk_label_new(PAGE_FAILED_TEXT);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_widget_set_margin_start(label, 24);
    gtk_widget_set_margin_end(label, 24);
    gtk_container_add(GTK_CONTAINER(impl.window), label);
    gtk_widget_show(label);
    impl.notice = label;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    auto& impl = *static_cast<Impl*>(data);
    // An end the application asked for itself is no failure of the page.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || impl.window == nullptr) {
        return;
    }
    impl.page_loaded = false;
    const gint64 now = g_get_monotonic_time();
    auto& ends = impl.page_process_ends;
    ends.erase(std::remove_if(ends.begin(), ends.end(),
                              [now](gint64 at) { return now - at > CRASH_SPAN_US; }),
               ends.end());
    ends.push_back(now);
    if (ends.size() > PAGE_RELOADS) {
        show_notice(impl);
        return;
    }
    webkit_web_view_load_uri(view, impl.start_uri.c_str());
}

} // namespace

void watch_page_process(Impl& impl) {
    g_signal_connect(impl.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     &impl);
}

} // namespace rs::shell

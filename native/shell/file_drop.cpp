/*
 * Turns drags of outside files over the web view into FILE_DROP_EVENT notifications of type
 * "enter", "over", "leave" and "drop". connect_file_drop hooks four drag signals, and the handlers
 * share three Impl fields: drag_inside, pending_leave (an idle source id, 0 when none) and
 * drop_pending. Motion emits "enter" once, then "over" on every motion. A leave is put off to an
 * idle callback that a following motion or drop cancels. A drop asks for the uri list, and its
 * arrival emits "drop" with the local paths.
 */
#include <nlohmann/json.hpp>

#include "context/permissions.h"
#include "platform/system.h"
#include "shell/bridge_script.h"
#include "shell/shell_impl.h"

namespace rs::shell {

namespace {

using Impl = ShellBuilder::Impl;

// The target type that marks a drag as carrying files. Any drag without it is left to the web
// view.
GdkAtom uri_list() {
    return gdk_atom_intern_static_string("text/uri-list");
}

// Only drags of files from outside the application become notifications; drags inside the
// page stay the web view's own.
bool is_outside_file_drag(GdkDragContext* context) {
    // A source widget exists only when the drag started inside this process, so that drag belongs
    // to the page.
    if (gtk_drag_get_source_widget(context) != nullptr) {
        return false;
    }
    for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
        if (GDK_POINTER_TO_ATOM(item->data) == uri_list()) {
            return true;
        }
    }
    return false;
}

void notify(Impl& impl, const char* type, const nlohmann::json& paths) {
    // Without the window.fileDrop permission the notice is dropped. The motion and drop handlers
    // still claim the drag, so neither the page nor the engine hears of it.
    if (context::find_permission("window.fileDrop") == nullptr) {
        return;
    }
    impl.emit(FILE_DROP_EVENT, nlohmann::json{{"type", type}, {"paths", paths}}.dump());
}

// Zeroing the id after removal matters: a later call must not remove a source id that GLib may
// have reused.
void cancel_pending_leave(Impl& impl) {
    if (impl.pending_leave != 0) {
        g_source_remove(impl.pending_leave);
        impl.pending_leave = 0;
    }
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                        gpointer data) {
    auto& impl = *static_cast<Impl*>(data);
    if (!is_outside_file_drag(context)) {
        return FALSE;
    }
    // A motion that arrives before the idle callback runs cancels the queued leave. A brief exit
    // and re-entry therefore sends no leave/enter pair.
    cancel_pending_leave(impl);
    if (!impl.drag_inside) {
        impl.drag_inside = true;
        notify(impl, "enter", nlohmann::json::array());
    }
    notify(impl, "over", nlohmann::json::array());
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    // Handled here: the engine never sees the drag, so it never navigates to a dropped file.
    return TRUE;
}

// Runs once, on idle, if no motion or drop cancelled it. The id is cleared first, because the
// source ends by returning G_SOURCE_REMOVE.
gboolean confirm_leave(gpointer data) {
    auto& impl = *static_cast<Impl*>(data);
    impl.pending_leave = 0;
    impl.drag_inside = false;
    notify(impl, "leave", nlohmann::json::array());
    return G_SOURCE_REMOVE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
    auto& impl = *static_cast<Impl*>(data);
    if (!impl.drag_inside) {
        return;
    }
    // Stopping emission keeps the later handlers, including the view's own, from seeing a leave
    // for a drag that was claimed here.
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // GTK announces a leave right before every drop; only a leave no drop follows is one.
    cancel_pending_leave(impl);
    // The idle source holds a raw pointer to impl, so Impl must outlive any pending leave.
    impl.pending_leave = g_idle_add(confirm_leave, &impl);
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                      gpointer data) {
    auto& impl = *static_cast<Impl*>(data);
    if (!is_outside_file_drag(context)) {
        return FALSE;
    }
    cancel_pending_leave(impl);
    // Marks the coming data as requested here. on_drag_data_received ignores data that arrives
    // without this mark.
    impl.drop_pending = true;
    gtk_drag_get_data(widget, context, uri_list(), time);
    return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                           GtkSelectionData* selection, guint, guint time, gpointer data) {
    auto& impl = *static_cast<Impl*>(data);
    // Data this file did not ask for goes on to the view's handlers untouched.
    if (!impl.drop_pending) {
        return;
    }
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    impl.drop_pending = false;
    impl.drag_inside = false;
    nlohmann::json paths = nlohmann::json::array();
    gchar** uris = gtk_selection_data_get_uris(selection);
    // The uri array may be null. A URI with no local file name (g_filename_from_uri fails) is
    // skipped, so the path list can be shorter than the URI list, or empty. Even an empty list is
    // still emitted as a drop.
    for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
        if (gchar* filename = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.push_back(platform::path_text(filename));
            g_free(filename);
        }
    }
    g_strfreev(uris);
    // The drop is finished as a successful copy (the delete flag is FALSE) before the page is
    // told.
    gtk_drag_finish(context, TRUE, FALSE, time);
    notify(impl, "drop", paths);
}

} // namespace

void connect_file_drop(Impl& impl) {
    // Connected on the web view itself and before its own handlers, which would otherwise
    // take the drop as a navigation.
    GtkWidget* view = GTK_WIDGET(impl.view);
    // Each handler gets a raw pointer to impl, so Impl must outlive the view's drag signals.
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), &impl);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), &impl);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &impl);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), &impl);
}

} // namespace rs::shell

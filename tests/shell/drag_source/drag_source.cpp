// A small window that offers files for dragging, so the window tests can make a real drop with
// xdotool: drag-source X Y PATH... places a 110 × 110 window at X, Y and prints "ready".

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtk/gtk.h>

namespace {

std::vector<gchar*> uris;

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
    gtk_selection_data_set_uris(data, uris.data());
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
    std::printf("ready\n");
    std::fflush(stdout);
    return FALSE;
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: drag-source X Y PATH...\n");
        return 2;
    }
    for (int i = 3; i < argc; ++i) {
        uris.push_back(g_filename_to_uri(argv[i], nullptr, nullptr));
    }
    uris.push_back(nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag-source");
    gtk_window_set_default_size(GTK_WINDOW(window), 110, 110);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetEntry target = {const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

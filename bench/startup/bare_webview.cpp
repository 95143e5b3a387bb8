// bare_webview FILE WIDTH HEIGHT
//
// The floor for the window's start-up: a plain GTK window with one WebKitGTK web view that
// loads FILE (the application's own index.html) and nothing else; no application context, no
// command bridge, no page scheme. Timed by first_paint like the application itself.

#include <cstdlib>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gchar* file = g_canonicalize_filename(argv[1], nullptr);
    gchar* uri = g_filename_to_uri(file, nullptr, nullptr);
    if (uri == nullptr) {
        return 2;
    }
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
    g_free(file);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

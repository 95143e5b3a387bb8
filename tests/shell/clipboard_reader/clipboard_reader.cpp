// Reads the X display's two selections as another program would: clipboard-reader prints the text
// of the CLIPBOARD selection (what Ctrl+V pastes), or with the argument "primary" that of the
// PRIMARY selection (what a middle click pastes). Exits with 1 when the selection holds no text.

#include <cstdio>
#include <cstring>

#include <gtk/gtk.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    bool primary = argc > 1 && std::strcmp(argv[1], "primary") == 0;
    GtkClipboard* clipboard =
        gtk_clipboard_get(primary ? GDK_SELECTION_PRIMARY : GDK_SELECTION_CLIPBOARD);
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    if (text == nullptr) {
        return 1;
    }
    std::fputs(text, stdout);
    g_free(text);
    return 0;
}

// The save dialog. GTK asks before replacing a file only for the name as typed; a name typed
// without the filter's extension is saved under the longer name, which GTK never checked. The
// dialog therefore adds the extension itself and asks the same question, in GTK's own words,
// when the longer name exists.

#include <nlohmann/json.hpp>

#include "platform/system.h"
#include "shell/shell_impl.h"

namespace rs::shell {

namespace {

using Impl = ShellBuilder::Impl;

constexpr const char* EXTENSIONS_KEY = "reelsmith-extensions";

// GTK's own texts, so the question reads as the file chooser's own one does, in its language.
constexpr const char* GTK_DOMAIN = "gtk30";
constexpr const char* QUESTION = "A file named “%s” already exists.  Do you want to replace it?";
constexpr const char* DETAIL =
    "The file already exists in “%s”.  Replacing it will overwrite its contents.";

struct SaveDialog {
    Impl* impl;
    GtkFileChooserNative* chooser;
    std::shared_ptr<Responder> responder;
    // The name as the person typed it and the name that will be saved.
    std::string typed;
    std::string path;
};

bool ends_with_extension(const std::string& name, const std::string& extension) {
    if (name.size() < extension.size() + 1) {
        return false;
    }
    std::size_t dot = name.size() - extension.size() - 1;
    return name[dot] == '.' && g_ascii_strcasecmp(name.c_str() + dot + 1, extension.c_str()) == 0;
}

// The name with the chosen filter's first extension added, unless it already ends in one of the
// filter's extensions (in any letter case).
std::string with_extension(GtkFileChooser* chooser, const std::string& name) {
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    // A chooser that does not tell its current filter is taken to stand on its first one.
    if (filter == nullptr) {
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        filter = filters != nullptr ? GTK_FILE_FILTER(filters->data) : nullptr;
        g_slist_free(filters);
    }
    const std::vector<std::string>* extensions =
        filter != nullptr ? filter_extensions(filter) : nullptr;
    if (extensions == nullptr || extensions->empty()) {
        return name;
    }
    for (const auto& extension : *extensions) {
        if (ends_with_extension(name, extension)) {
            return name;
        }
    }
    return name + "." + extensions->front();
}

std::string fill_in(const char* format, const std::string& value) {
    std::string text = g_dgettext(GTK_DOMAIN, format);
    auto at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, value);
    }
    return text;
}

void finish(std::unique_ptr<SaveDialog> save, const nlohmann::json& answer) {
    save->responder->resolve(answer.dump());
    g_object_unref(save->chooser);
}

// Shows the chooser again with the name as it was typed, in the folder it was typed in.
void show_again(std::unique_ptr<SaveDialog> save) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(save->chooser);
    gchar* folder = g_path_get_dirname(save->typed.c_str());
    gchar* name = g_path_get_basename(save->typed.c_str());
    gtk_file_chooser_set_current_folder(chooser, folder);
    gchar* display = g_filename_display_name(name);
    gtk_file_chooser_set_current_name(chooser, display);
    g_free(display);
    g_free(folder);
    g_free(name);
    GtkFileChooserNative* native = save->chooser;
    // The response handler owns the dialog's state again until the next answer.
    g_object_set_data(G_OBJECT(native), "reelsmith-save", save.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void on_question_response(GtkDialog* question, gint response, gpointer data) {
    std::unique_ptr<SaveDialog> save(static_cast<SaveDialog*>(data));
    gtk_widget_destroy(GTK_WIDGET(question));
    if (response == GTK_RESPONSE_ACCEPT) {
        std::string path = platform::path_text(save->path);
        finish(std::move(save), path);
    } else {
        show_again(std::move(save));
    }
}

void ask_to_replace(std::unique_ptr<SaveDialog> save) {
    gchar* name = g_filename_display_basename(save->path.c_str());
    gchar* folder_path = g_path_get_dirname(save->path.c_str());
    gchar* folder = g_filename_display_basename(folder_path);
    GtkWindow* parent = save->impl->window != nullptr ? GTK_WINDOW(save->impl->window) : nullptr;
    GtkWidget* question = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", fill_in(QUESTION, name).c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "%s",
                                             fill_in(DETAIL, folder).c_str());
    g_free(name);
    g_free(folder);
    g_free(folder_path);
    gtk_dialog_add_button(GTK_DIALOG(question), g_dgettext(GTK_DOMAIN, "_Cancel"),
                          GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(question), g_dgettext(GTK_DOMAIN, "_Replace"),
                          GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
    g_signal_connect(question, "response", G_CALLBACK(on_question_response), save.release());
    gtk_window_present(GTK_WINDOW(question));
}

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer) {
    std::unique_ptr<SaveDialog> save(
        static_cast<SaveDialog*>(g_object_steal_data(G_OBJECT(dialog), "reelsmith-save")));
    if (!save) {
        return;
    }
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    char* chosen =
        response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(chooser) : nullptr;
    // Anything but acceptance is a cancel.
    if (chosen == nullptr) {
        finish(std::move(save), nullptr);
        return;
    }
    save->typed = chosen;
    g_free(chosen);
    save->path = with_extension(chooser, save->typed);
    // The name as typed was checked by the chooser itself; a longer one is asked about here.
    if (save->path != save->typed && g_file_test(save->path.c_str(), G_FILE_TEST_EXISTS)) {
        ask_to_replace(std::move(save));
        return;
    }
    std::string path = platform::path_text(save->path);
    finish(std::move(save), path);
}

} // namespace

void set_filter_extensions(GtkFileFilter* filter, std::vector<std::string>* extensions) {
    g_object_set_data_full(G_OBJECT(filter), EXTENSIONS_KEY, extensions, [](gpointer list) {
        delete static_cast<std::vector<std::string>*>(list);
    });
}

const std::vector<std::string>* filter_extensions(GtkFileFilter* filter) {
    return static_cast<const std::vector<std::string>*>(
        g_object_get_data(G_OBJECT(filter), EXTENSIONS_KEY));
}

void show_save_dialog(Impl& impl, GtkFileChooserNative* dialog,
                      std::shared_ptr<Responder> responder) {
    g_object_set_data(G_OBJECT(dialog), "reelsmith-save",
                      new SaveDialog{&impl, dialog, std::move(responder), {}, {}});
    g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), nullptr);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

} // namespace rs::shell

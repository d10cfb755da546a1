// A small stock GTK 3 window for the accessibility client's self-test: one
// control of each kind the installer's windows expose, with a button whose
// press changes a progress bar and a label, so the test sees value and name
// events coming from a toolkit whose bridge is known to work.
#include <gtk/gtk.h>

namespace {

struct _tagSampleWindow {
    GtkWidget* pProgress = nullptr;
    GtkWidget* pStatus = nullptr;
};

void OnPressed(GtkButton*, gpointer data)
{
    auto* pWindow = static_cast<_tagSampleWindow*>(data);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(pWindow->pProgress), 0.5);
    gtk_label_set_text(GTK_LABEL(pWindow->pStatus), "Pressed");
}

}  // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    _tagSampleWindow sample;

    GtkWidget* pWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(pWindow), "Atspi sample");
    // The tests find the window on the display by its role.
    gtk_window_set_role(GTK_WINDOW(pWindow), "AtspiSample");
    gtk_window_set_default_size(GTK_WINDOW(pWindow), 400, 300);
    g_signal_connect(pWindow, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* pBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_add(GTK_CONTAINER(pWindow), pBox);

    GtkWidget* pButton = gtk_button_new_with_label("Press me");
    g_signal_connect(pButton, "clicked", G_CALLBACK(OnPressed), &sample);
    gtk_box_pack_start(GTK_BOX(pBox), pButton, FALSE, FALSE, 0);

    GtkWidget* pCheck = gtk_check_button_new_with_label("Create a shortcut");
    gtk_box_pack_start(GTK_BOX(pBox), pCheck, FALSE, FALSE, 0);

    GtkWidget* pEntry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(pEntry), "/opt/sample");
    gtk_box_pack_start(GTK_BOX(pBox), pEntry, FALSE, FALSE, 0);
    // The entry has no label of its own; a screen reader would read this name.
    atk_object_set_name(gtk_widget_get_accessible(pEntry), "Folder");

    // Values of the progress bar's accessible run from 0 to 1 (its fraction).
    sample.pProgress = gtk_progress_bar_new();
    atk_object_set_name(gtk_widget_get_accessible(sample.pProgress), "Progress");
    gtk_box_pack_start(GTK_BOX(pBox), sample.pProgress, FALSE, FALSE, 0);

    GtkWidget* pCombo = gtk_combo_box_text_new();
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(pCombo), "English");
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(pCombo), "Deutsch");
    gtk_combo_box_set_active(GTK_COMBO_BOX(pCombo), 0);
    atk_object_set_name(gtk_widget_get_accessible(pCombo), "Language");
    gtk_box_pack_start(GTK_BOX(pBox), pCombo, FALSE, FALSE, 0);

    sample.pStatus = gtk_label_new("Ready");
    gtk_box_pack_start(GTK_BOX(pBox), sample.pStatus, FALSE, FALSE, 0);

    gtk_widget_show_all(pWindow);
    gtk_main();
    return 0;
}

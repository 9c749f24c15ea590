#include "ui/Accessibility.h"

#include <wx/window.h>

#include <gtk/gtk.h>

namespace {

void NameWidget(GtkWidget* widget, const char* name)
{
    if (AtkObject* accessible = gtk_widget_get_accessible(widget))
        atk_object_set_name(accessible, name);
}

void SetWindowRole(GtkWindow* window)
{
    AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(window));
    if (!accessible)
        return;
    if (GTK_IS_MESSAGE_DIALOG(window)) {
        // GTK names a message box after its icon ("Error", "Information");
        // the user should hear the caption we gave it.
        atk_object_set_role(accessible, ATK_ROLE_ALERT);
        const char* title = gtk_window_get_title(window);
        if (title && *title)
            atk_object_set_name(accessible, title);
        return;
    }
    // GTK's own dialogs (file choosers) already say what they are; ours are
    // plain windows with the dialog type hint.
    if (!GTK_IS_DIALOG(window) && gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_DIALOG &&
        atk_object_get_role(accessible) == ATK_ROLE_FRAME)
        atk_object_set_role(accessible, ATK_ROLE_DIALOG);
}

// Runs before the window is mapped, so the role is in place before the
// screen reader hears of the window at all.
gboolean OnWidgetShown(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (count > 0) {
        GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
        if (object && GTK_IS_WINDOW(object))
            SetWindowRole(GTK_WINDOW(object));
    }
    return TRUE;  // stay installed
}

}  // namespace

void SetAccessibleName(wxWindow* control, const wxString& name)
{
    if (!control)
        return;
    control->SetName(name);
    GtkWidget* widget = static_cast<GtkWidget*>(control->GetHandle());
    if (!widget)
        return;
    const wxScopedCharBuffer utf8 = name.utf8_str();
    NameWidget(widget, utf8.data());
    // Multi-line text and lists sit in a scrolled window; the focus goes to
    // the view inside it, which must carry the name too.
    if (GTK_IS_SCROLLED_WINDOW(widget)) {
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)))
            NameWidget(child, utf8.data());
    }
}

void InstallWindowRoles()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Every dialog and message box passes through "show", whoever builds it.
    g_signal_add_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), 0, &OnWidgetShown, nullptr, nullptr);
}

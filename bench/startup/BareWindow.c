/* tarnwick-bench-bare-window: the least GTK 3 program the installer's start-up
 * is weighed against: an undecorated 650 x 520 window, centred, that paints
 * one line of text and quits after its first paint. With
 * TARNWICK_BENCH_FIRST_PAINT=1 it prints "first-paint-ns=N" (wall clock) at
 * that paint, as the installer does. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static gboolean g_painted = FALSE;

static gboolean Quit(gpointer window)
{
    gtk_widget_destroy(GTK_WIDGET(window));
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

static gboolean OnDraw(GtkWidget* area, cairo_t* cr, gpointer window)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans 12");
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, "Online installation", -1);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_move_to(cr, 24, 24);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    (void)area;
    if (!g_painted) {
        g_painted = TRUE;
        const char* bench = getenv("TARNWICK_BENCH_FIRST_PAINT");
        if (bench != NULL && strcmp(bench, "1") == 0) {
            struct timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            printf("first-paint-ns=%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
            fflush(stdout);
        }
        /* Closed from the loop, after the frame has been handed over. */
        g_idle_add(Quit, window);
    }
    return TRUE;
}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_title(GTK_WINDOW(window), "Bare window");
    gtk_window_set_default_size(GTK_WINDOW(window), 650, 520);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    g_signal_connect(area, "draw", G_CALLBACK(OnDraw), window);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

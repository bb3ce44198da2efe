// A window offering the files named on its command line as one text/uri-list drag, so that a
// test can drag real files onto the application with the X pointer (xdotool).
//
//   drag_source [--at=X,Y] FILE...
//
// Prints "ready WINDOW_ID" once the window is on screen, "drag-begin" when a drag starts and
// "drag-end" when it is over (dropped or cancelled).
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static gchar** uris;

static void on_drag_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data,
                             guint info, guint time, gpointer user_data) {
  (void)widget, (void)context, (void)info, (void)time, (void)user_data;
  gtk_selection_data_set_uris(data, uris);
}

static void on_drag_begin(GtkWidget* widget, GdkDragContext* context, gpointer user_data) {
  (void)widget, (void)context, (void)user_data;
  printf("drag-begin\n");
  fflush(stdout);
}

static void on_drag_end(GtkWidget* widget, GdkDragContext* context, gpointer user_data) {
  (void)widget, (void)context, (void)user_data;
  printf("drag-end\n");
  fflush(stdout);
}

static gboolean on_map(GtkWidget* window, GdkEvent* event, gpointer user_data) {
  (void)event, (void)user_data;
  printf("ready %lu\n", (unsigned long)GDK_WINDOW_XID(gtk_widget_get_window(window)));
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int x = 0;
  int y = 0;
  int first_file = 1;
  if (argc > 1 && strncmp(argv[1], "--at=", 5) == 0) {
    if (sscanf(argv[1] + 5, "%d,%d", &x, &y) != 2) {
      fprintf(stderr, "drag_source: --at needs X,Y\n");
      return 2;
    }
    first_file = 2;
  }
  if (first_file >= argc) {
    fprintf(stderr, "usage: drag_source [--at=X,Y] FILE...\n");
    return 2;
  }
  uris = g_new0(gchar*, argc - first_file + 1);
  for (int i = first_file; i < argc; ++i) {
    GFile* file = g_file_new_for_commandline_arg(argv[i]);
    uris[i - first_file] = g_file_get_uri(file);
    g_object_unref(file);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  // Without a window manager this places the window exactly.
  gtk_window_move(GTK_WINDOW(window), x, y);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(area), gtk_label_new("files"));
  gtk_container_add(GTK_CONTAINER(window), area);

  gtk_drag_source_set(area, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(area);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
  g_signal_connect(area, "drag-begin", G_CALLBACK(on_drag_begin), NULL);
  g_signal_connect(area, "drag-end", G_CALLBACK(on_drag_end), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  g_strfreev(uris);
  return 0;
}

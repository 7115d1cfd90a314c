/* Test helper for the window smoke test: finds a top-level window by title and
 * prints its geometry, or sends it a real close request (WM_DELETE_WINDOW), as
 * a window manager's close button would.
 *   vireta_xwin find <title>     -> "<id> <x> <y> <width> <height>"
 *   vireta_xwin close <id>
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static Window find(Display* d, Window w, const char* title) {
  char* name = NULL;
  if (XFetchName(d, w, &name) && name) {
    int match = strcmp(name, title) == 0;
    XFree(name);
    if (match) return w;
  }
  Window root, parent, *kids = NULL;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) found = find(d, kids[i], title);
  if (kids) XFree(kids);
  return found;
}

/* A close request sent to a window that is already gone finds it closed: the
 * smoke test's second request may reach a process that the first one ended. */
static int ignore_bad_window(Display* d, XErrorEvent* e) {
  (void)d;
  if (e->error_code == BadWindow) return 0;
  fprintf(stderr, "vireta_xwin: X error %d\n", e->error_code);
  exit(4);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 3;
  if (strcmp(argv[1], "find") == 0) {
    Window w = find(d, DefaultRootWindow(d), argv[2]);
    if (!w) return 1;
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    int x, y;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    printf("%lu %d %d %d %d\n", (unsigned long)w, x, y, a.width, a.height);
  } else if (strcmp(argv[1], "close") == 0) {
    Window w = strtoul(argv[2], NULL, 10);
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSetErrorHandler(ignore_bad_window);
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
  } else {
    return 2;
  }
  XCloseDisplay(d);
  return 0;
}

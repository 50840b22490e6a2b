/* Another program's window on the display, for the test that keys typed there never reach
   zvBasic (xvfb_key_privacy_test.sh): a plain Xlib window named by the first argument
   that writes a line "press KEYCODE" to standard output for every key pressed in it, and
   "mapped" once it is shown. Runs until killed or its display goes. */
#include <X11/Xlib.h>
#include <stdio.h>

int main(int argc, char **argv)
{
    Display *display = XOpenDisplay(NULL);
    Window window;
    XEvent e;

    if (argc < 2 || !display) {
        fprintf(stderr, "usage: key_sink NAME (with a display)\n");
        return 2;
    }
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 300, 200, 100, 0, 0,
                                 WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, argv[1]);
    XSelectInput(display, window, KeyPressMask | StructureNotifyMask);
    XMapWindow(display, window);
    for (;;) {
        XNextEvent(display, &e);
        if (e.type == MapNotify) {
            printf("mapped\n");
        } else if (e.type == KeyPress) {
            printf("press %u\n", e.xkey.keycode);
        }
        fflush(stdout);
    }
}

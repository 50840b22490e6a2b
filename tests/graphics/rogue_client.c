/* Another program on the display that hands a window what it does not expect, for the
   tests on a virtual display:
     rogue_client owner SECONDS LIST   owns the clipboard for SECONDS and answers a
                                       request for its types with a list naming an atom
                                       that does not exist (LIST "no-atom") or with a
                                       list that is not one of atoms ("not-atoms")
     rogue_client dnd WINDOW           sends WINDOW the messages of a drag and drop (enter
                                       with a list of types, position, drop) naming as their
                                       source a window that does not exist
   Exits 0 when done, 2 without a display. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

// A window id at the top of the last client's range, and an atom far past those a server
// makes: neither exists.
static const Window kNoWindow = 0x1ffffff0;
static const Atom kNoAtom = 0x1ffffff;

static void answer(Display *display, const XSelectionRequestEvent *request, int atoms)
{
    const Atom targets = XInternAtom(display, "TARGETS", False);
    XEvent reply;
    memset(&reply, 0, sizeof(reply));
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.property = request->property;
    reply.xselection.time = request->time;
    if (request->target == targets && atoms) {
        const Atom types[3] = { targets, kNoAtom, XInternAtom(display, "UTF8_STRING", False) };
        XChangeProperty(display, request->requestor, request->property, XA_ATOM, 32, PropModeReplace,
                        (const unsigned char *)types, 3);
    } else if (request->target == targets) {
        XChangeProperty(display, request->requestor, request->property, XA_ATOM, 8, PropModeReplace,
                        (const unsigned char *)"xy", 2);
    } else {
        reply.xselection.property = None;
    }
    XSendEvent(display, request->requestor, False, 0, &reply);
    XFlush(display);
}

static int own_clipboard(Display *display, int seconds, int atoms)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const time_t end = time(NULL) + seconds;
    int answered = 0;
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
    XSync(display, False);
    while (time(NULL) < end) {
        XEvent event;
        while (XPending(display)) {
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) {
                answer(display, &event.xselectionrequest, atoms);
                ++answered;
            }
        }
        {
            struct timespec pause = { 0, 10 * 1000 * 1000 };
            nanosleep(&pause, NULL);
        }
    }
    printf("answered %d requests\n", answered);
    return 0;
}

static void send_message(Display *display, Window window, const char *type, long l1, long l2)
{
    XEvent message;
    memset(&message, 0, sizeof(message));
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(display, type, False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = (long)kNoWindow;
    message.xclient.data.l[1] = l1;
    message.xclient.data.l[2] = l2;
    XSendEvent(display, window, False, NoEventMask, &message);
}

static int drag_and_drop(Display *display, Window window)
{
    send_message(display, window, "XdndEnter", (5L << 24) | 1, 0);  // version 5, types in a list
    send_message(display, window, "XdndPosition", 0, (10L << 16) | 10);
    send_message(display, window, "XdndDrop", 0, CurrentTime);
    send_message(display, window, "XdndEnter", 5L << 24, (long)kNoAtom);  // types in the message
    send_message(display, window, "XdndPosition", 0, (10L << 16) | 10);
    send_message(display, window, "XdndLeave", 0, 0);
    XSync(display, False);
    return 0;
}

int main(int argc, char **argv)
{
    Display *display;
    const int owner = argc == 4 && strcmp(argv[1], "owner") == 0;
    if (!owner && !(argc == 3 && strcmp(argv[1], "dnd") == 0)) {
        fprintf(stderr, "usage: rogue_client owner SECONDS no-atom|not-atoms | dnd WINDOW\n");
        return 2;
    }
    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    const int status = owner ? own_clipboard(display, atoi(argv[2]), strcmp(argv[3], "no-atom") == 0)
                             : drag_and_drop(display, (Window)strtoul(argv[2], NULL, 0));
    XCloseDisplay(display);
    return status;
}

/* Another program on the display that hands a window what it does not expect, for the
   tests on a virtual display:
     rogue_client owner SECONDS LIST   owns the clipboard for SECONDS and answers a
                                       request for its types with a list naming an atom
                                       that does not exist (LIST "no-atom") or with a
                                       list that is not one of atoms ("not-atoms")
     rogue_client dnd WINDOW           sends WINDOW the messages of a drag and drop (enter
                                       with a list of types, position, drop) naming as their
                                       source a window that does not exist
     rogue_client text SECONDS         owns the clipboard for SECONDS with the text on its
                                       input, offered as TEXT alone and given in STRING, in
                                       pieces of 4000 bytes (INCR) where it is longer; at
                                       the end of a transfer in pieces it tells again that
                                       the answer is there, as xsel does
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

// The notice that answers a request, naming the property asked for.
static XEvent answer_to(const XSelectionRequestEvent *request)
{
    XEvent reply;
    memset(&reply, 0, sizeof(reply));
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.property = request->property;
    reply.xselection.time = request->time;
    return reply;
}

static void own_selection(Display *display)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
    XSync(display, False);
}

static void answer(Display *display, const XSelectionRequestEvent *request, int atoms)
{
    const Atom targets = XInternAtom(display, "TARGETS", False);
    XEvent reply = answer_to(request);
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

enum { kPiece = 4000 };

struct Text {
    const char *bytes;
    size_t length;
    // The transfer in pieces under way, one at a time: its requestor and property, and
    // how much is sent (length + 1 once the empty last piece is).
    XSelectionEvent answer;
    size_t sent;
};

static void give_text(Display *display, const XSelectionRequestEvent *request, struct Text *text)
{
    const Atom targets = XInternAtom(display, "TARGETS", False);
    XEvent reply = answer_to(request);
    if (request->target == targets) {
        const Atom types[2] = { targets, XInternAtom(display, "TEXT", False) };
        XChangeProperty(display, request->requestor, request->property, XA_ATOM, 32, PropModeReplace,
                        (const unsigned char *)types, 2);
    } else if (request->target != XInternAtom(display, "TEXT", False) || request->property == None ||
               text->answer.requestor != None) {
        reply.xselection.property = None;
    } else if (text->length <= kPiece) {
        XChangeProperty(display, request->requestor, request->property, XA_STRING, 8, PropModeReplace,
                        (const unsigned char *)text->bytes, (int)text->length);
    } else {
        const long size = (long)text->length;
        XSelectInput(display, request->requestor, PropertyChangeMask);
        XChangeProperty(display, request->requestor, request->property, XInternAtom(display, "INCR", False),
                        32, PropModeReplace, (const unsigned char *)&size, 1);
        text->answer = reply.xselection;
        text->sent = 0;
    }
    XSendEvent(display, request->requestor, False, 0, &reply);
    XFlush(display);
}

// The requestor deleted the property: the next piece, or the end of the transfer.
static void next_piece(Display *display, const XPropertyEvent *event, struct Text *text)
{
    if (event->state != PropertyDelete || event->window != text->answer.requestor ||
        event->atom != text->answer.property) {
        return;
    }
    if (text->sent <= text->length) {
        const size_t piece = text->length - text->sent < kPiece ? text->length - text->sent : kPiece;
        XChangeProperty(display, event->window, event->atom, XA_STRING, 8, PropModeReplace,
                        (const unsigned char *)text->bytes + text->sent, (int)piece);
        text->sent += piece > 0 ? piece : 1;
    } else {
        XEvent again;
        memset(&again, 0, sizeof(again));
        again.xselection = text->answer;
        XSendEvent(display, event->window, False, 0, &again);
        XSelectInput(display, event->window, NoEventMask);
        text->answer.requestor = None;
    }
    XFlush(display);
}

/* Owns the clipboard for SECONDS, answering with a list of types (ATOMS: one naming an
   atom that does not exist, else a list not of atoms) or, given TEXT, with that text. */
static int own_clipboard(Display *display, int seconds, int atoms, struct Text *text)
{
    const time_t end = time(NULL) + seconds;
    int answered = 0;
    own_selection(display);
    while (time(NULL) < end) {
        XEvent event;
        while (XPending(display)) {
            XNextEvent(display, &event);
            if (event.type == SelectionRequest && text) {
                give_text(display, &event.xselectionrequest, text);
            } else if (event.type == SelectionRequest) {
                answer(display, &event.xselectionrequest, atoms);
                ++answered;
            } else if (event.type == PropertyNotify && text) {
                next_piece(display, &event.xproperty, text);
            }
        }
        {
            struct timespec pause = { 0, 2 * 1000 * 1000 };
            nanosleep(&pause, NULL);
        }
    }
    if (!text) {
        printf("answered %d requests\n", answered);
    }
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
    static char bytes[1 << 20];
    struct Text text = { bytes, 0, { 0 }, 0 };
    const int owner = argc == 4 && strcmp(argv[1], "owner") == 0;
    const int text_owner = argc == 3 && strcmp(argv[1], "text") == 0;
    int status;
    if (!owner && !text_owner && !(argc == 3 && strcmp(argv[1], "dnd") == 0)) {
        fprintf(stderr, "usage: rogue_client owner SECONDS no-atom|not-atoms | dnd WINDOW | text SECONDS\n");
        return 2;
    }
    if (text_owner) {
        text.length = fread(bytes, 1, sizeof(bytes), stdin);
    }
    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    if (owner) {
        status = own_clipboard(display, atoi(argv[2]), strcmp(argv[3], "no-atom") == 0, NULL);
    } else if (text_owner) {
        status = own_clipboard(display, atoi(argv[2]), 0, &text);
    } else {
        status = drag_and_drop(display, (Window)strtoul(argv[2], NULL, 0));
    }
    XCloseDisplay(display);
    return status;
}

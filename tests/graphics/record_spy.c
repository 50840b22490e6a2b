/* A stand-in for libXtst that writes down everything the X server's RECORD extension hands
   a program, for the test that no other program's keys reach zvBasic
   (xvfb_key_privacy_test.sh). SDL's keyboard loads "libXtst.so.6" when it starts its
   keymap history; found first on LD_LIBRARY_PATH, this library forwards each call to the
   real one (the file ZVB_REAL_XTST names) and, before the program's own callback sees a
   piece of the recording, appends a line for it to the file ZVB_RECORD_LOG:
     event TYPE KEYCODE WINDOW     an event the server recorded (a key press is type 2)
     request MAJOR MINOR           a request of some client
     other CATEGORY                anything else (the start and end of the recording)
   Only what the program asked to be recorded reaches this file, so it shows exactly
   what the recording let into the process. */
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void *real;
static pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;

static void *forward(const char *name)
{
    void *f;
    if (!real) {
        const char *path = getenv("ZVB_REAL_XTST");
        real = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : NULL;
        if (!real) {
            fprintf(stderr, "record_spy: cannot load the real libXtst (ZVB_REAL_XTST)\n");
            abort();
        }
    }
    f = dlsym(real, name);
    if (!f) {
        fprintf(stderr, "record_spy: the real libXtst has no %s\n", name);
        abort();
    }
    return f;
}

#define FORWARD(type, name) ((type)forward(#name))

static unsigned int card32(const unsigned char *bytes, int swapped)
{
    unsigned int v;
    memcpy(&v, bytes, sizeof v);
    return swapped ? __builtin_bswap32(v) : v;
}

static void note(const XRecordInterceptData *d)
{
    const unsigned char *b = d->data;
    const size_t length = (size_t)d->data_len * 4;
    FILE *log;
    const char *path = getenv("ZVB_RECORD_LOG");
    if (!path) {
        return;
    }
    pthread_mutex_lock(&log_lock);
    log = fopen(path, "a");
    if (log) {
        if (d->category == XRecordFromServer && length >= sizeof(xEvent)) {
            /* An event as the server sends it: type, detail, then (for key and button
               events) time, root and event window. The recording hands events over in the
               recording client's byte order. */
            fprintf(log, "event %u %u %u\n", b[0] & 0x7f, b[1], card32(b + 12, 0));
        } else if (d->category == XRecordFromClient && length >= 4) {
            fprintf(log, "request %u %u\n", b[0], b[1]);
        } else {
            fprintf(log, "other %d\n", d->category);
        }
        fclose(log);
    }
    pthread_mutex_unlock(&log_lock);
}

struct Interceptor {
    XRecordInterceptProc proc;
    XPointer closure;
};

static void intercept(XPointer closure, XRecordInterceptData *d)
{
    const struct Interceptor *i = (const struct Interceptor *)closure;
    note(d);
    i->proc(i->closure, d);
}

Status XRecordQueryVersion(Display *dpy, int *major, int *minor)
{
    return FORWARD(Status (*)(Display *, int *, int *), XRecordQueryVersion)(dpy, major, minor);
}

XRecordRange *XRecordAllocRange(void)
{
    return FORWARD(XRecordRange * (*)(void), XRecordAllocRange)();
}

XRecordContext XRecordCreateContext(Display *dpy, int flags, XRecordClientSpec *clients, int nclients,
                                    XRecordRange **ranges, int nranges)
{
    return FORWARD(XRecordContext(*)(Display *, int, XRecordClientSpec *, int, XRecordRange **, int),
                   XRecordCreateContext)(dpy, flags, clients, nclients, ranges, nranges);
}

Status XRecordRegisterClients(Display *dpy, XRecordContext context, int flags, XRecordClientSpec *clients,
                              int nclients, XRecordRange **ranges, int nranges)
{
    return FORWARD(Status(*)(Display *, XRecordContext, int, XRecordClientSpec *, int, XRecordRange **, int),
                   XRecordRegisterClients)(dpy, context, flags, clients, nclients, ranges, nranges);
}

Status XRecordEnableContextAsync(Display *dpy, XRecordContext context, XRecordInterceptProc proc, XPointer closure)
{
    /* One recording per program; the record lives as long as the program. */
    static struct Interceptor interceptor;
    interceptor.proc = proc;
    interceptor.closure = closure;
    return FORWARD(Status(*)(Display *, XRecordContext, XRecordInterceptProc, XPointer),
                   XRecordEnableContextAsync)(dpy, context, intercept, (XPointer)&interceptor);
}

void XRecordProcessReplies(Display *dpy)
{
    FORWARD(void (*)(Display *), XRecordProcessReplies)(dpy);
}

Status XRecordDisableContext(Display *dpy, XRecordContext context)
{
    return FORWARD(Status(*)(Display *, XRecordContext), XRecordDisableContext)(dpy, context);
}

Status XRecordFreeContext(Display *dpy, XRecordContext context)
{
    return FORWARD(Status(*)(Display *, XRecordContext), XRecordFreeContext)(dpy, context);
}

void XRecordFreeData(XRecordInterceptData *data)
{
    FORWARD(void (*)(XRecordInterceptData *), XRecordFreeData)(data);
}

XID XRecordIdBaseMask(Display *dpy)
{
    return FORWARD(XID(*)(Display *), XRecordIdBaseMask)(dpy);
}

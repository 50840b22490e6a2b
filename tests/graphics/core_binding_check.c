/* How SDL's X11 keyboard, as our patch has it (tools/media-deps/libsdl3_x11-keymap-
   history.patch), reads a key that a program bound through the core protocol, against
   how the X server itself reads the binding: for every keysym of the legacy sets and of
   stretches of Unicode, bound alone, with its other case, with another letter, and as
   the second group of a letter, the keysym at each state of Shift, Lock and the group
   must be the one the server's keymap gives (XkbTranslateKeyCode). The reading functions
   are taken from the patch at build time (core_binding_reader.inc). Run on a virtual
   display; binds keycode 8, which a keymap leaves free, and unbinds it at the end. Exits
   1 where a reading differs from the server's, 2 without a display. */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <stdbool.h>
#include <stdio.h>

#define KEY_BINDING_WIDTH 4
#define X11_XConvertCase XConvertCase

typedef unsigned long long Uint64;
typedef struct KeyBinding
{
    Uint64 number;
    bool readable;
    KeySym syms[KEY_BINDING_WIDTH];
} KeyBinding;

#include "core_binding_reader.inc"

static const unsigned int kStates[] = { 0, ShiftMask, LockMask, ShiftMask | LockMask, 1 << 13, (1 << 13) | ShiftMask,
                                        (1 << 13) | LockMask };

static int read_count, differences;

static void check(Display *display, const KeySym *syms, int width)
{
    const KeyCode keycode = 8;
    KeyBinding binding = { 1, true, { NoSymbol, NoSymbol, NoSymbol, NoSymbol } };
    XkbDescPtr server;
    unsigned int i;

    for (i = 0; i < (unsigned int)width; ++i) {
        binding.syms[i] = syms[i];
    }
    XChangeKeyboardMapping(display, keycode, width, (KeySym *)syms, 1);
    XSync(display, False);
    server = XkbGetMap(display, XkbAllMapComponentsMask, XkbUseCoreKbd);
    for (i = 0; server && i < sizeof(kStates) / sizeof(kStates[0]); ++i) {
        KeySym theirs = NoSymbol, ours = NoSymbol;
        unsigned int mods;
        XkbTranslateKeyCode(server, keycode, kStates[i], &mods, &theirs);
        if (!ReadCoreBinding(&binding, kStates[i], &ours)) {
            continue;
        }
        ++read_count;
        if (ours != theirs && ++differences <= 20) {
            printf("bound to %lx %lx %lx %lx, state %x: the server reads %lx, the patch %lx\n", syms[0],
                   width > 1 ? syms[1] : 0, width > 2 ? syms[2] : 0, width > 3 ? syms[3] : 0, kStates[i], theirs, ours);
        }
    }
    if (server) {
        XkbFreeKeyboard(server, 0, True);
    }
}

int main(void)
{
    static const KeySym kStretches[][2] = {
        { 0x20, 0xff }, { 0x1a1, 0x1ff }, { 0x2a1, 0x2fe }, { 0x3a2, 0x3fe }, { 0x4a1, 0x4df }, { 0x5ac, 0x5f2 },
        { 0x6a1, 0x6ff }, { 0x7a1, 0x7f9 }, { 0x8a1, 0x8fe }, { 0xaa1, 0xafe }, { 0xcdf, 0xcfa }, { 0xda1, 0xdf9 },
        { 0xea1, 0xefa }, { 0x12a1, 0x12fe }, { 0x13bc, 0x13be }, { 0x14a1, 0x14ff }, { 0x16a0, 0x16f6 },
        { 0x1e9f, 0x1eff }, { 0x20a0, 0x20ac }, { 0xff80, 0xffbd }, { 0x1000041, 0x100007a }, { 0x1000100, 0x1000180 },
        { 0x10003a0, 0x10003d0 }, { 0x1000400, 0x1000460 }, { 0x1001e00, 0x1001eff }, { 0x1001f00, 0x1001fff },
        { 0x1010400, 0x1010450 },
    };
    const KeySym unbound = NoSymbol;
    Display *display = XOpenDisplay(NULL);
    unsigned int s;

    if (!display) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    for (s = 0; s < sizeof(kStretches) / sizeof(kStretches[0]); ++s) {
        KeySym k;
        for (k = kStretches[s][0]; k <= kStretches[s][1]; ++k) {
            KeySym lower, upper;
            XConvertCase(k, &lower, &upper);
            {
                const KeySym alone[1] = { k };
                const KeySym cased[2] = { k, upper };
                const KeySym lettered[2] = { k, XK_A };
                const KeySym second_group[4] = { XK_a, XK_A, k, NoSymbol };
                check(display, alone, 1);
                check(display, cased, 2);
                check(display, lettered, 2);
                check(display, second_group, 4);
            }
        }
    }
    XChangeKeyboardMapping(display, 8, 1, (KeySym *)&unbound, 1);
    XCloseDisplay(display);
    printf("%d readings, %d unlike the server's\n", read_count, differences);
    return differences ? 1 : 0;
}

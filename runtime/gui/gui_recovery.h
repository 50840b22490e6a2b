// Where Dear ImGui's stacks stand before a GUI builtin runs, and the way back there
// when an ImGui check fails inside the builtin.
#pragma once

#include <cstdint>

#include "imgui.h"
#include "imgui_internal.h"

namespace zvb {

// Taken before every guarded builtin, so it stays a copy of plain values.
struct GuiMarks {
    ImGuiErrorRecoveryState sizes;  // the stack sizes ImGui keeps for its own recovery
    ImGuiWindow* window;            // the window calls draw in
    ImGuiTable* table;
    int tables;
    ImGuiTabBar* tab_bar;
    int tab_bars;
    int menus;        // menu windows begun
    bool menu_bar;    // the window's menu bar is open
    int item_widths;  // in the window
    int wrap_positions;
    // A digest of the drawing state of the windows begun and the tables open: their
    // clipping stacks and draw channels, and where each table stands. ImGui's calls
    // end and pop by these, so a builtin that failed after changing them leaves the
    // frame where no later call may draw.
    uint64_t drawing;
    // What the next window and the next item take, and what the last item was.
    ImGuiNextWindowData next_window;
    ImGuiNextItemData next_item;
    ImGuiLastItemData last_item;
};

GuiMarks gui_marks_take();

// Ends and pops what was begun or pushed since the marks were taken, innermost first,
// and leaves everything older open; the next-window, next-item and last-item data come
// back as they were. ImGui's own log of that unwinding is kept quiet: it would speak of
// the failed builtin's leftovers, not of the program. Answers whether ImGui stands at
// the marks again; it does not when the builtin ended something older than the marks,
// when an end call made no headway, or when the drawing state differs from the marks
// (a table the builtin left between two cells). Drawing and cursor moves already made
// stay.
bool gui_marks_restore(const GuiMarks& marks);

}  // namespace zvb

// The menus as the frame loop sees them: one page on show at most (g_menu_screen, -1 for none), its
// selected item, the page drawn last in every frame and the pressed input events handed to it, and the
// mouse hover over the page's item list.
//
// Until the menu pages are built (menu_stub.cpp) a page draws nothing and takes no key, so without a
// race the title screen shows under the main menu until the window is closed; "esc" still opens and
// closes the (empty) main menu.
//
// Main thread only; drawing inside a frame, after everything else of the frame.
#pragma once
#include "game/widget_values.h"

// The pages.
enum MenuScreen {
    MENU_NONE = -1,
    MENU_MAIN = 0,
    MENU_NEW_RACE = 1,
    MENU_LIST_CHOOSER = 2,
    MENU_PLAYBACK = 3,
    MENU_SERIES_LIST = 4,
    MENU_SERIES_EVENT = 5,
    MENU_TIME_TRIAL = 6,
    MENU_BIKE_SETUP = 7,
    MENU_SUSPENSION = 8,
    MENU_STABILITY = 9,
    MENU_CONTROLS = 10,
    MENU_GRAPHICS_SOUND = 11,
    MENU_ADVANCED_GRAPHICS = 12,
    MENU_MULTIPLAYER = 13,
    MENU_CONSOLE = 16,
    MENU_EXIT = 18,
};
// The code menu_handle_key gets once a frame while the left button drags.
enum { MENU_KEY_DRAG = 16 };

extern int g_menu_screen; // the MenuScreen on show
extern int g_menu_item;   // the selected item of the page on show; 0 after every change of page

// Draws the page on show (nothing for -1).
void menu_draw_screen();
// Hands one pressed input code to the page on show; nothing while g_menu_screen_changed is set.
void menu_handle_key(int code);
// The page's item list, the rectangles its items were last drawn in, in item order and ended by a null
// pointer; null for a page without one.
const UiRect *const *menu_item_list(int screen);
// The index of the first rectangle of a null-ended list that strictly contains the mouse (g_mouse),
// or -1 when none does or the list is empty or null.
int ui_widget_under_mouse(const UiRect *const *list);

// The menu pages until they are built: nothing is drawn and no key is taken, so the frame loop shows
// the title screen or the race under an empty main menu.
#include "ui/menu.h"

int g_menu_screen = MENU_NONE;
int g_menu_item;

void menu_draw_screen() {}

void menu_handle_key(int) {}

const UiRect *const *menu_item_list(int)
{
    return nullptr;
}

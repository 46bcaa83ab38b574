// The widget under the mouse: the first rectangle of a list that strictly contains it.
#include "game/shell.h"
#include "ui/menu.h"

#include <algorithm>

int ui_widget_under_mouse(const UiRect *const *list)
{
    for (int i = 0; list && list[i]; i++) {
        const UiRect &r = *list[i];
        int x = g_mouse[0], y = g_mouse[1];
        if (x > std::min(r.x0, r.x1) && x < std::max(r.x0, r.x1) && y > std::min(r.y0, r.y1) &&
            y < std::max(r.y0, r.y1))
            return i;
    }
    return -1;
}

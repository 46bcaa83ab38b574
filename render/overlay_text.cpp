// The overlay lines: the results board, then beside it the frame rate, time, ping, render statistics
// and the message lines; the board's quads drawn as they come, every text in one batch after them.
#include "render/hud.h"
#include "render/hud_draw_internal.h"

#include "core/core.h"
#include "gfx/font.h"
#include "render/overlay.h"
#include "render/render_gl_internal.h"
#include "render/text_batch_internal.h"

#include <cstdio>

namespace {

const float k_white[4] = {1, 1, 1, 1}, k_grey[4] = {0.75f, 0.75f, 0.75f, 1}, k_red[4] = {1, 0, 0, 1};

TextBatch s_texts;

// The board with its top left at (0.25, -0.25) of the overlay; its quads are drawn at once, its texts
// go into the batch.
void draw_results_board(const ResultsBoard &b, int slot)
{
    const float bx = 0.25f, by = -0.25f;
    ui_fill_quad(0, 0, 0, 0.25f, bx, by + 1, bx + 19, by - 0.5f);
    text_batch_add(&s_texts, bx + 9.5f, by, 1, TEXT_BATCH_CENTRE, k_white, b.title, 1);
    // Headings at half size, centred in half-size ranges.
    const struct {
        const char *text;
        float x0, x1;
    } headings[] = {{"Pos.", 0, 4}, {"No.", 4, 8}, {"Lap", 8, 12.5f}, {"Gap", 12.5f, 23}, {"Best Time", 23, 33},
                    {"BLap", 33, 38}};
    for (const auto &h : headings)
        text_batch_add(&s_texts, bx + (h.x0 + h.x1) * 0.25f, by - 0.5f, 0.5f, TEXT_BATCH_CENTRE, k_white, h.text, 1);
    float y = by - 1.5f;
    for (int i = 0; i < b.row_count; i++, y -= 1) {
        const ResultsRow &r = b.rows[i];
        const float *c = r.slot == slot ? k_white : k_grey;
        if (i % 2 == 1)
            ui_fill_quad(1, 1, 1, 0.25f, bx, y + 1, bx + 19, y);
        const struct {
            float x;
            const char *text;
        } cells[] = {{1.5f, r.place}, {4, r.number}, {6.25f, r.lap}, {11, r.gap}, {16.5f, r.best}, {19, r.best_lap}};
        for (const auto &cell : cells)
            text_batch_add(&s_texts, bx + cell.x, y, 1, TEXT_BATCH_RIGHT, c, cell.text, 1);
    }
    if (!b.final_results)
        return;
    text_batch_add(&s_texts, bx, y, 1, TEXT_BATCH_LEFT, k_grey, b.total, 1);
    y -= 2;
    for (int i = 0; i < b.penalty_count; i++, y -= 0.5f)
        text_batch_add(&s_texts, bx, y, 0.5f, TEXT_BATCH_LEFT, k_red, b.penalties[i], 1);
}

} // namespace

void draw_overlay_text(int slot)
{
    static ResultsBoard board;
    hud_begin_2d();
    ui_begin_overlay(50);
    text_batch_clear(&s_texts);
    results_board_texts(&board);
    if (board.shown)
        draw_results_board(board, slot);
    // The column of lines beside the board, or at the left edge without it.
    const float x = board.shown ? 19.5f : 0.0f;
    float y = 0;
    OverlayLines lines;
    overlay_lines(overlay_take_fps(), &lines);
    for (int i = 0; i < lines.count; i++, y -= 1)
        text_batch_add(&s_texts, x, y, 1, TEXT_BATCH_LEFT, k_grey, lines.lines[i], 1);
    for (int i = overlay_message_count(); i >= 1; i--, y -= 1) {
        char line[MESSAGE_SLOT_BYTES];
        snprintf(line, sizeof line, "%.*s", MESSAGE_SLOT_BYTES - 1, g_message_ring.slots[overlay_message_slot(i)]);
        text_batch_add(&s_texts, x, y, 1, TEXT_BATCH_LEFT, k_grey, line, 1);
    }
    text_batch_draw(&s_texts);
    ui_end_page();
}

void overlay_text_free()
{
    text_batch_free(&s_texts);
}

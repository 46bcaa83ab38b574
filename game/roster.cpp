// The roster of computer riders and the draw of its rows.
#include "game/roster.h"

#include "core/digest.h"

#include <cstdio>
#include <cstring>

namespace {

// Holds the table of computer riders and deals its rows out for a race start. roster_shuffle must
// run first: it fills a RosterDraw with a permutation of row indexes from the seed, and
// roster_take then hands out one row per call and moves next along. A code that asks for a kind of
// bike or a number swaps a fitting row forward before the draw. The table is constant, and the
// returned rows point into it.
#define BODY(n) "@rider_body-alt" #n ".png"
#define HEAD(n) "@rider_head-alt" #n ".png"
// The two nulls leave the bike and the wheels with the model's own skins.
#define ROW(number, who, model, body, head) {number, who, model, body, head, nullptr, nullptr}
#define SKINNED(number, who, model, body, head, bike, wheels) {number, who, model, body, head, bike, wheels}
// One n picks the variant of all four skins; model has to be a string literal, because it is
// joined into the file name: "crf250" and 1 give "@crf250-alt1.png".
#define ZARPO(number, model, n) \
    {number, "zarpo", model, BODY(n), HEAD(n), "@" model "-alt" #n ".png", "@wheels-alt" #n ".png"}

} // namespace

// Numbers run from 20 to 99 in order, one per row, so row i carries number i + 20. row_fits
// searches the model text: the first 20 rows contain "125" and the other 60 "250". All ROSTER_ROWS
// entries must be filled, since a missing one would leave null text for strstr and strcmp.
const RobotRider g_robot_riders[ROSTER_ROWS] = {
    ROW("20", "quillet", "kx125", BODY(1), HEAD(1)),
    ROW("21", "quillet", "kx125", BODY(2), HEAD(2)),
    ROW("22", "quillet", "kx125", BODY(3), HEAD(3)),
    SKINNED("23", "quillet", "kx125", BODY(1), nullptr, "@kx125-alt1.png", "@wheels-alt1.png"),
    ROW("24", "quillet", "kx125", BODY(1), nullptr),
    ROW("25", "quillet", "yz125", BODY(2), HEAD(1)),
    ROW("26", "quillet", "yz125", BODY(3), HEAD(2)),
    SKINNED("27", "quillet", "yz125", BODY(1), HEAD(2), "@yz125-alt1.png", "@wheels-alt1.png"),
    ROW("28", "quillet", "yz125", BODY(1), HEAD(3)),
    ROW("29", "quillet", "yz125", BODY(2), HEAD(1)),
    ROW("30", "quillet", "cr125", BODY(3), nullptr),
    SKINNED("31", "quillet", "cr125", BODY(1), HEAD(1), "@cr125-alt1.png", "@wheels-alt1.png"),
    ROW("32", "quillet", "cr125", BODY(1), HEAD(2)),
    ROW("33", "quillet", "cr125", BODY(2), HEAD(3)),
    ROW("34", "quillet", "cr125", BODY(3), HEAD(1)),
    SKINNED("35", "quillet", "rm125", BODY(1), nullptr, "@rm125-alt1.png", "@wheels-alt1.png"),
    ROW("36", "quillet", "rm125", BODY(1), HEAD(1)),
    ROW("37", "quillet", "rm125", BODY(2), HEAD(2)),
    ROW("38", "quillet", "rm125", BODY(3), HEAD(3)),
    ROW("39", "quillet", "rm125", nullptr, HEAD(1)),
    ROW("40", "vumo", "crf250", BODY(1), HEAD(1)),
    ROW("41", "vumo", "crf250", BODY(2), HEAD(2)),
    ROW("42", "vumo", "crf250", BODY(3), HEAD(3)),
    ROW("43", "vumo", "crf250", nullptr, nullptr),
    ROW("44", "vumo", "crf250", BODY(1), HEAD(2)),
    ROW("45", "vumo", "kx250f", BODY(2), HEAD(3)),
    ROW("46", "vumo", "kx250f", BODY(3), HEAD(1)),
    ROW("47", "vumo", "kx250f", nullptr, HEAD(1)),
    ROW("48", "vumo", "kx250f", BODY(1), HEAD(3)),
    ROW("49", "vumo", "kx250f", BODY(2), HEAD(1)),
    ROW("50", "vumo", "rmz250", BODY(3), HEAD(2)),
    ROW("51", "vumo", "rmz250", nullptr, nullptr),
    ROW("52", "vumo", "rmz250", BODY(1), HEAD(1)),
    ROW("53", "vumo", "rmz250", BODY(2), HEAD(2)),
    ROW("54", "vumo", "yz250f", BODY(3), HEAD(3)),
    ROW("55", "vumo", "yz250f", nullptr, HEAD(1)),
    ROW("56", "vumo", "yz250f", BODY(1), HEAD(2)),
    ROW("57", "vumo", "yz250f", BODY(2), HEAD(3)),
    ROW("58", "vumo", "yz250f", BODY(3), HEAD(1)),
    ROW("59", "vumo", "yz250f_se(2006)", nullptr, nullptr),
    ROW("60", "quillet", "crf250", BODY(1), HEAD(3)),
    ROW("61", "quillet", "crf250", BODY(2), HEAD(1)),
    ROW("62", "quillet", "crf250", BODY(3), HEAD(2)),
    ROW("63", "quillet", "crf250", nullptr, HEAD(1)),
    ROW("64", "quillet", "crf250", BODY(1), HEAD(1)),
    ROW("65", "quillet", "kx250f", BODY(2), HEAD(2)),
    ROW("66", "quillet", "kx250f", BODY(3), HEAD(3)),
    ROW("67", "quillet", "kx250f", nullptr, nullptr),
    ROW("68", "quillet", "kx250f", BODY(1), HEAD(2)),
    ROW("69", "quillet", "kx250f", BODY(2), HEAD(3)),
    ROW("70", "quillet", "rmz250", BODY(3), HEAD(1)),
    ROW("71", "quillet", "rmz250", nullptr, HEAD(1)),
    ROW("72", "quillet", "rmz250", BODY(1), HEAD(3)),
    ROW("73", "quillet", "rmz250", BODY(2), HEAD(1)),
    ROW("74", "quillet", "rmz250", BODY(3), HEAD(2)),
    ROW("75", "quillet", "yz250f", nullptr, nullptr),
    ROW("76", "quillet", "yz250f", BODY(1), HEAD(1)),
    ROW("77", "quillet", "yz250f", BODY(2), HEAD(2)),
    ROW("78", "quillet", "yz250f", BODY(3), HEAD(3)),
    ROW("79", "quillet", "yz250f_se(2006)", nullptr, nullptr),
    ZARPO("80", "crf250", 1), ZARPO("81", "crf250", 2), ZARPO("82", "crf250", 1), ZARPO("83", "crf250", 2),
    ZARPO("84", "crf250", 1), ZARPO("85", "kx250f", 1), ZARPO("86", "kx250f", 2), ZARPO("87", "kx250f", 1),
    ZARPO("88", "kx250f", 2), ZARPO("89", "kx250f", 1), ZARPO("90", "yz250f", 1), ZARPO("91", "yz250f", 2),
    ZARPO("92", "yz250f", 1), ZARPO("93", "yz250f", 2), ZARPO("94", "yz250f", 1), ZARPO("95", "rmz250", 1),
    ZARPO("96", "rmz250", 2), ZARPO("97", "rmz250", 1), ZARPO("98", "rmz250", 2), ZARPO("99", "rmz250", 1),
};

// Matches whole names, so "yz250f_se(2006)" passes through, and so does a name already in its 2008
// form. The result is either the caller's own pointer or a constant string; nothing is allocated.
const char *race_model_alias(const char *model)
{
    static const char *const k_aliases[][2] = {
        {"crf250", "crf250(2008)"},
        {"kx250f", "kx250f(2008)"},
        {"rmz250", "rmz250(2008)"},
        {"yz250f", "yz250f(2008)"},
    };
    for (const auto &a : k_aliases)
        if (model && strcmp(model, a[0]) == 0)
            return a[1];
    return model;
}

void roster_shuffle(RosterDraw *draw, uint32_t seed)
{
    for (int i = 0; i < ROSTER_ROWS; i++)
        draw->order[i] = i;
    mt_seed(seed);
    for (int i = ROSTER_ROWS - 1; i >= 1; i--) {
        // The modulus is i, not i + 1, so k is below i and each step moves an entry: at i = 79 k
        // is 0 to 78, at i = 1 it is 0. No row ends at its own index. Changing this changes the
        // order a seed gives.
        int k = (int)((mt_next() >> 16) % (uint32_t)i);
        int t = draw->order[i];
        draw->order[i] = draw->order[k];
        draw->order[k] = t;
    }
    draw->next = 0;
}

namespace {

// 1 when row r is what the code asks for (codes 3, 4 and 1000 + N).
bool row_fits(const RobotRider &r, int code, const char *wanted_number)
{
    if (code == 3)
        return strstr(r.model, "125") != nullptr;
    if (code == 4)
        return strstr(r.model, "250") != nullptr;
    return strcmp(r.number, wanted_number) == 0;
}

} // namespace

const RobotRider *roster_take(RosterDraw *draw, int code, char number[ROSTER_NUMBER_BYTES])
{
    // After 80 draws the same order is used again, without a new shuffle.
    if (draw->next < 0 || draw->next >= ROSTER_ROWS)
        draw->next = 0;
    char wanted[ROSTER_NUMBER_BYTES] = "";
    if (code >= 1000)
        snprintf(wanted, sizeof wanted, "%d", code - 1000);
    if (code == 3 || code == 4 || code >= 1000) {
        // The row at next is not tested: it is what gets drawn when nothing later fits. Code 1007
        // has no row, so it takes the next rider but shows number 7.
        for (int i = ROSTER_ROWS - 1; i > draw->next; i--) {
            if (!row_fits(g_robot_riders[draw->order[i]], code, wanted))
                continue;
            // A swap keeps order a permutation, so the displaced row is still to come. With next 5
            // and a fit at 60, the two trade places, position 5 is drawn and next becomes 6.
            int t = draw->order[i];
            draw->order[i] = draw->order[draw->next];
            draw->order[draw->next] = t;
            break;
        }
    }
    const RobotRider *row = &g_robot_riders[draw->order[draw->next++]];
    snprintf(number, ROSTER_NUMBER_BYTES, "%s", code >= 1000 ? wanted : row->number);
    return row;
}

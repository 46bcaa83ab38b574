// Key names: the special names, the fixed table of system key names, the built-in names, the loose
// comparison, interned strings and aliases.
#include "platform/window_internal.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// --- Interned strings: a list in ascending byte order; an interned string is never freed ---

struct InternNode {
    InternNode *next;
    // The array's one byte leaves room for the terminator, so a node needs sizeof(InternNode) plus
    // the text length.
    char text[1];
};

static InternNode *s_interned;

// Equal texts give the same pointer, which register_axis_name relies on to compare by address. The
// text is copied, so a caller may pass a local buffer, as key_code_name does. Returns null for a
// null text or when memory runs out.
const char *intern_string(const char *text)
{
    if (!text)
        return nullptr;
    // link addresses the pointer to change, so inserting at the head works like inserting in the
    // middle.
    InternNode **link = &s_interned;
    while (*link) {
        int c = strcmp((*link)->text, text);
        if (c == 0)
            return (*link)->text;
        // In an ascending list the first larger text ends the search and marks the place: "F2"
        // goes in front of "F3".
        if (c > 0)
            break;
        link = &(*link)->next;
    }
    size_t n = strlen(text);
    InternNode *node = (InternNode *)malloc(sizeof(InternNode) + n);
    if (!node)
        return nullptr;
    memcpy(node->text, text, n + 1);
    node->next = *link;
    *link = node;
    return node->text;
}

// --- Aliases ---

struct Alias {
    Alias *next;
    // name and target point into the same allocation as the node, so one free releases all three.
    const char *name;
    const char *target;
};

static Alias *s_aliases;

// The first alias for a name wins: a second one is logged and refused with 0, even if its target
// is the same.
int wexl_add_alias(const char *name, const char *target)
{
    if (!name || !target)
        return 0;
    for (Alias *a = s_aliases; a; a = a->next) {
        if (strcmp(a->name, name) == 0) {
            wexl_log("Second alias for '%s' ('%s') ignored\n", name, target);
            return 0;
        }
    }
    size_t nn = strlen(name) + 1, tn = strlen(target) + 1;
    Alias *a = (Alias *)malloc(sizeof(Alias) + nn + tn);
    if (!a) {
        wexl_log("Can't alias %s to %s -- out of memory\n", name, target);
        return 0;
    }
    char *texts = (char *)(a + 1);
    memcpy(texts, name, nn);
    memcpy(texts + nn, target, tn);
    a->name = texts;
    a->target = texts + nn;
    a->next = s_aliases;
    s_aliases = a;
    return 1;
}

// Goes one step only: a target that is itself an alias is not looked up again. Names match
// exactly, case included, and an unknown name comes back as the same pointer. A target stays valid
// until input_aliases_reset_for_tests frees it.
const char *resolve_alias(const char *name)
{
    if (!name)
        return name;
    for (Alias *a = s_aliases; a; a = a->next)
        if (strcmp(a->name, name) == 0)
            return a->target;
    return name;
}

void input_aliases_reset_for_tests()
{
    while (s_aliases) {
        Alias *next = s_aliases->next;
        free(s_aliases);
        s_aliases = next;
    }
}

// --- Comparison ---

static int loose_char(unsigned char c)
{
    if (isspace(c) || c == '_')
        return ' ';
    return tolower(c);
}

// Treats "page_up" and "Page Up" as equal, but does not merge runs of spaces. A shorter name
// differs at its terminator, so neither string is read past its end.
int loose_name_compare(const char *a, const char *b)
{
    // isspace and tolower need values in the unsigned char range, so bytes above 127 must not be
    // read as negative chars.
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    for (;; p++, q++) {
        int x = loose_char(*p), y = loose_char(*q);
        if (x != y)
            return x - y;
        if (x == 0)
            return 0;
    }
}

// --- Name tables ---

struct NamedCode {
    const char *name;
    // A complete event code in kSpecialNames, but a bare scan code in the key tables, where
    // WEXL_KEY_BASE is added on lookup.
    int code;
};

static const NamedCode kSpecialNames[] = {
    {"Close", WEXL_CLOSE},
    {"Mouse Left", WEXL_MOUSE_LEFT},
    {"Mouse Middle", WEXL_MOUSE_MIDDLE},
    {"Mouse Right", WEXL_MOUSE_RIGHT},
};

// The built-in names with their scan codes (PC set 1, 0x100 for extended keys).
static const NamedCode kBuiltinNames[] = {
    {"Q", 0x010}, {"W", 0x011}, {"E", 0x012}, {"R", 0x013}, {"T", 0x014},
    {"Y", 0x015}, {"U", 0x016}, {"I", 0x017}, {"O", 0x018}, {"P", 0x019},
    {"A", 0x01E}, {"S", 0x01F}, {"D", 0x020}, {"F", 0x021}, {"G", 0x022},
    {"H", 0x023}, {"J", 0x024}, {"K", 0x025}, {"L", 0x026},
    {"Z", 0x02C}, {"X", 0x02D}, {"C", 0x02E}, {"V", 0x02F}, {"B", 0x030},
    {"N", 0x031}, {"M", 0x032},
    {"Esc", 0x001}, {"0", 0x00B}, {"1", 0x002}, {"2", 0x003}, {"3", 0x004},
    {"4", 0x005}, {"5", 0x006}, {"6", 0x007}, {"7", 0x008}, {"8", 0x009},
    {"9", 0x00A}, {"-", 0x00C}, {"=", 0x00D}, {"[", 0x01A}, {"]", 0x01B},
    {";", 0x027}, {"'", 0x028}, {"`", 0x029}, {"\\", 0x02B}, {",", 0x033},
    {".", 0x034}, {"/", 0x035}, {"Backspace", 0x00E}, {"Tab", 0x00F},
    {"Enter", 0x01C}, {"Left Ctrl", 0x01D}, {"Left Shift", 0x02A}, {"Right Shift", 0x036},
    {"Space", 0x039}, {" ", 0x039}, {"Caps Lock", 0x03A}, {"Right Ctrl", 0x11D},
    {"Insert", 0x152}, {"Delete", 0x153}, {"Home", 0x147}, {"End", 0x14F},
    {"Page Up", 0x149}, {"Page Down", 0x151}, {"Up", 0x148}, {"Down", 0x150},
    {"Left", 0x14B}, {"Right", 0x14D}, {"F1", 0x03B}, {"F2", 0x03C},
    {"F3", 0x03D}, {"F4", 0x03E}, {"F5", 0x03F}, {"F6", 0x040},
    {"F7", 0x041}, {"F8", 0x042}, {"F9", 0x043}, {"F10", 0x044},
    {"F11", 0x057}, {"F12", 0x058}, {"Pause", 0x045}, {"Num Lock", 0x145},
    {"Keypad /", 0x135}, {"Keypad *", 0x037}, {"Keypad -", 0x04A}, {"Keypad 7", 0x047},
    {"Keypad 8", 0x048}, {"Keypad 9", 0x049}, {"Keypad +", 0x04E}, {"Keypad 4", 0x04B},
    {"Keypad 5", 0x04C}, {"Keypad 6", 0x04D}, {"Keypad 1", 0x04F}, {"Keypad 2", 0x050},
    {"Keypad 3", 0x051}, {"Keypad Enter", 0x11C}, {"Keypad 0", 0x052}, {"Keypad .", 0x053},
};
static_assert(sizeof kBuiltinNames / sizeof kBuiltinNames[0] == 98, "98 built-in key names");

// The system key names: a fixed, layout-independent table, so names kept in settings stay stable.
// Keys with a built-in name carry that name; the others are named here.
static const NamedCode kExtraSystemNames[] = {
    {"Left Alt", 0x038},       {"Right Alt", 0x138},     {"Scroll Lock", 0x046},  {"Print Screen", 0x137},
    {"Left Windows", 0x15B},   {"Right Windows", 0x15C}, {"Application", 0x15D},  {"Power", 0x15E},
    {"Sleep", 0x15F},          {"Wake", 0x163},          {"Keypad =", 0x059},     {"102nd Key", 0x056},
    {"F13", 0x064},            {"F14", 0x065},           {"F15", 0x066},          {"F16", 0x067},
    {"F17", 0x068},            {"F18", 0x069},           {"F19", 0x06A},          {"F20", 0x06B},
    {"F21", 0x06C},            {"F22", 0x06D},           {"F23", 0x06E},          {"F24", 0x076},
    {"Kana", 0x070},           {"Ro", 0x073},            {"Convert", 0x079},      {"No Convert", 0x07B},
    {"Yen", 0x07D},            {"Keypad ,", 0x07E},      {"Mute", 0x120},         {"Volume Down", 0x12E},
    {"Volume Up", 0x130},      {"Calculator", 0x121},    {"Play/Pause", 0x122},   {"Stop", 0x124},
    {"Previous Track", 0x110}, {"Next Track", 0x119},    {"Browser Home", 0x132}, {"Mail", 0x16C},
};

// Indexed by scan code from 0 to 0x1FF, with extended keys in the upper half; an empty string
// means no name.
static const char *s_system_names[512];
static bool s_system_names_ready;

static void load_system_names()
{
    if (s_system_names_ready)
        return;
    const char *empty = intern_string("");
    for (int i = 0; i < 512; i++)
        s_system_names[i] = empty;
    for (const NamedCode &k : kBuiltinNames) {
        // The blank name is for parsing only; the key is shown as "Space".
        if (strcmp(k.name, " ") == 0)
            continue;
        if (!s_system_names[k.code] || !*s_system_names[k.code])
            s_system_names[k.code] = intern_string(k.name);
    }
    for (const NamedCode &k : kExtraSystemNames)
        s_system_names[k.code] = intern_string(k.name);
    // intern_string gives null when memory runs out. Readers of the table dereference entries
    // without a check, so each must be a string.
    for (int i = 0; i < 512; i++)
        if (!s_system_names[i])
            s_system_names[i] = "";
    s_system_names_ready = true;
}

// "0x" and hex digits only, at most 0x1FF: the key with that scan code.
static int parse_hex_key(const char *name)
{
    if (name[0] != '0' || name[1] != 'x' || !name[2])
        return 0;
    unsigned value = 0;
    for (const char *p = name + 2; *p; p++) {
        if (!isxdigit((unsigned char)*p))
            return 0;
        int d = isdigit((unsigned char)*p) ? *p - '0' : tolower((unsigned char)*p) - 'a' + 10;
        value = value * 16 + (unsigned)d;
        // Testing after each digit keeps value from overflowing however long the text is: "0x1ff"
        // gives 511, while "0x200" reaches 512 and is rejected.
        if (value > 0x1FF)
            return 0;
    }
    return WEXL_KEY_BASE + (int)value;
}

// Returns the event code, or 0 if the name fits nothing. The first pass takes exact matches from
// all the tables and the second loose ones, so an exact name in a later table beats a loose match
// in an earlier one.
int parse_key_name(const char *name)
{
    if (!name || !*name)
        return 0;
    load_system_names();
    for (int pass = 0; pass < 2; pass++) {
        auto same = [pass](const char *a, const char *b) {
            return pass == 0 ? strcmp(a, b) == 0 : loose_name_compare(a, b) == 0;
        };
        for (const NamedCode &k : kSpecialNames)
            if (same(name, k.name))
                return k.code;
        for (int i = 0; i < 512; i++)
            if (*s_system_names[i] && same(name, s_system_names[i]))
                return WEXL_KEY_BASE + i;
        // Needed for " ", which the system table leaves out; "_" also lands here in the loose pass
        // and gives the space key.
        for (const NamedCode &k : kBuiltinNames)
            if (same(name, k.name))
                return WEXL_KEY_BASE + k.code;
    }
    // Hex comes last and reads back what key_code_name makes for unnamed keys.
    return parse_hex_key(name);
}

const char *key_code_name(int code)
{
    // The accepted range must not exceed the 512 entries of s_system_names.
    if (code < WEXL_KEY_BASE || code > WEXL_KEY_LAST)
        return nullptr;
    load_system_names();
    int scan = code - WEXL_KEY_BASE;
    if (*s_system_names[scan])
        return s_system_names[scan];
    for (const NamedCode &k : kBuiltinNames)
        if (k.code == scan)
            return k.name;
    // Scan code 0x54 has no name and becomes "0x54". Interning lets the result outlive this
    // buffer.
    char text[16];
    snprintf(text, sizeof text, "0x%x", scan);
    return intern_string(text);
}

const char *wexl_button_name(WexlWindow *w, int code)
{
    for (const NamedCode &k : kSpecialNames)
        if (k.code == code)
            return k.name;
    if (code >= WEXL_KEY_BASE && code <= WEXL_KEY_LAST)
        return key_code_name(code);
    // Device codes have a nonzero upper half. Special and key codes were handled above, so they
    // work with a null window.
    if (!w || (code & 0xFFFF0000) == 0)
        return nullptr;
    int index = code & 0xFFFF;
    for (InputDevice *d = w->devices; d; d = d->next) {
        if (d->device_code != (int)(code & 0xFFFF0000))
            continue;
        // Only the first 256 buttons of a device are named and bindable.
        if (index > 255 || index >= d->button_count)
            return nullptr;
        // The index is at most 255 here, so the longest result is 1000 + 8 + 3 characters and
        // fits. For a short device name without spaces, wexl_bind_button can read this form back.
        char text[1100];
        snprintf(text, sizeof text, "%.1000s button %d", d->name, index);
        return intern_string(text);
    }
    return nullptr;
}

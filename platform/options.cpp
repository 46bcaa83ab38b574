// The library's own settings, read from WEXL_OPTIONS as "[name:value]" pairs.
#include "platform/wexl_base.h"
#include "platform/wexl_testing_internal.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Looks settings up in one environment string, read at the first query and cached until the test
// reset. The bool and int readers both go through find_value and fall back to the caller's
// default.
static bool s_options_read;
static std::string s_options;

static const char *find_value(const char *name)
{
    if (!s_options_read) {
        const char *v = getenv("WEXL_OPTIONS");
        s_options = v ? v : "";
        s_options_read = true;
    }
    char key[72];
    // Bracket and colon are part of the key, so one name cannot match inside a longer one.
    snprintf(key, sizeof key, "[%.60s:", name);
    const char *at = strstr(s_options.c_str(), key);
    return at ? at + strlen(key) : nullptr;
}

int wexl_option_bool(const char *name, int def)
{
    const char *v = find_value(name);
    if (!v)
        return def;
    // Comparing the closing bracket too rejects longer words that merely begin with "yes" or "on".
    if (strncmp(v, "yes]", 4) == 0 || strncmp(v, "on]", 3) == 0)
        return 1;
    if (strncmp(v, "no]", 3) == 0 || strncmp(v, "off]", 4) == 0)
        return 0;
    wexl_log("unrecognized setting for %s\n", name);
    return def;
}

int wexl_option_int(const char *name, int def)
{
    const char *v = find_value(name);
    if (!v)
        return def;
    while (*v == ' ' || *v == '\t')
        v++;
    const char *p = v;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!isdigit((unsigned char)*p)) {
        wexl_log("unrecognized setting for %s\n", name);
        return def;
    }
    long long value = 0;
    while (isdigit((unsigned char)*p)) {
        // Digits past the int range are skipped, so value cannot overflow; clamping follows once
        // the sign is applied.
        if (value < (long long)INT_MAX + 1)
            value = value * 10 + (*p - '0');
        p++;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return (int)value;
}

void wexl_options_reset_for_tests()
{
    s_options_read = false;
    s_options.clear();
}

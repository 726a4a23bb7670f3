/*
 * Converts between dialog field text and floats with "." as the decimal mark. Reading parses
 * through fileio::CLocale when it gives a locale and through std::strtod otherwise. Writing uses
 * std::to_chars, which ignores the locale.
 */
#include "edit/dialog_fields.h"

#include <locale.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "model/file_io.h"

std::optional<float> ReadDialogNumber(const std::string& text) {
    const locale_t c = fileio::CLocale();
    // Without a C locale, std::strtod follows the process locale, so a "," locale may stop at the
    // ".".
    const double d = c ? strtod_l(text.c_str(), nullptr, c) : std::strtod(text.c_str(), nullptr);
    // A finite double such as 1e39 still overflows a float, so values above FLT_MAX are refused as
    // well.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX)) return std::nullopt;
    return static_cast<float>(d);
}

std::string DialogField(const DialogLogic& dialog, int id) {
    const auto it = dialog.fieldText.find(id);
    return it == dialog.fieldText.end() ? std::string() : it->second;
}

std::string Fixed6(float v) {
    char buf[64];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 6);
    // The fallback text is returned only when to_chars reports an error.
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000000");
}

std::string ShortNumber(float v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

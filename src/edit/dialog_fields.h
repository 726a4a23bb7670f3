#pragma once

#include <optional>
#include <string>

#include "edit/frame_host.h"

// Numbers in dialog fields: read and shown with "." whatever the process locale.

// The field's leading number as strtod reads it (0 when there is none), narrowed to float.
// Nothing when it has no finite float value ("nan", "inf", "1e999").
std::optional<float> ReadDialogNumber(const std::string& text);
// The text of field `id`; empty when the dialog has none.
std::string DialogField(const DialogLogic& dialog, int id);
// "%.6f" in full, however large the value.
std::string Fixed6(float v);
// The shortest text that reads back as the same float ("90", "0.5", "-1e+20").
std::string ShortNumber(float v);

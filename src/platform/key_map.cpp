#include "platform/key_map.h"

namespace {

struct KeyPair {
    int qt;
    int vk;
};

// Keys other than letters and digits; the editor binds only Shift, Ctrl and Delete, the rest
// are passed on so a handler sees the same codes as it would on Windows.
constexpr KeyPair kNamedKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},      {Qt::Key_Backtab, 0x09},
    {Qt::Key_Return, 0x0D},    {Qt::Key_Enter, 0x0D},    {Qt::Key_Shift, 0x10},
    {Qt::Key_Control, 0x11},   {Qt::Key_Alt, 0x12},      {Qt::Key_Pause, 0x13},
    {Qt::Key_CapsLock, 0x14},  {Qt::Key_Escape, 0x1B},   {Qt::Key_Space, 0x20},
    {Qt::Key_PageUp, 0x21},    {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},      {Qt::Key_Left, 0x25},     {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},     {Qt::Key_Down, 0x28},     {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},
};

constexpr int kVkNumpad0 = 0x60;
constexpr int kVkDecimal = 0x6E;
constexpr int kVkF1 = 0x70;

}  // namespace

int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode,
                     bool xcbScanCodes) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return keypad ? kVkNumpad0 + (qtKey - Qt::Key_0) : '0' + (qtKey - Qt::Key_0);
    // Numpad "." (Frame Selected); with Num Lock off the key is Delete and stays Delete.
    if (keypad && (qtKey == Qt::Key_Period || qtKey == Qt::Key_Comma)) return kVkDecimal;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return kVkF1 + (qtKey - Qt::Key_F1);
    for (const KeyPair& k : kNamedKeys)
        if (k.qt == qtKey) return k.vk;
    // A digit key of the main row typed with Shift, or on a layout whose top row gives symbols.
    if (xcbScanCodes && !keypad && nativeScanCode >= 10 && nativeScanCode <= 19)
        return '0' + static_cast<int>((nativeScanCode - 9) % 10);
    return 0;
}

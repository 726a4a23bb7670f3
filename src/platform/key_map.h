#pragma once

#include <QtCore/qnamespace.h>

// The Windows virtual-key code the key handlers expect for a Qt key event, or 0 when the key has
// none. Digits count only on the main keyboard row: the keypad gives its own codes. On X11 a
// shifted digit arrives as its symbol ('!' for 1), so the physical key code (nativeScanCode of
// the xcb platform, 10..19 for 1..0) decides there.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode,
                     bool xcbScanCodes);

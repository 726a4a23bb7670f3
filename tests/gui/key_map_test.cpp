// Qt keys to the Windows virtual-key codes the handlers expect, and the lock file's name.
#include <gtest/gtest.h>

#include "platform/instance_lock.h"
#include "platform/key_map.h"

TEST(KeyMap, GivesTheWindowsVirtualKeyCodes) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        quint32 scan;
        bool xcb;
        int vk;
    };
    const Case cases[] = {
        {Qt::Key_0, {}, 19, true, 0x30},
        {Qt::Key_9, {}, 18, true, 0x39},
        {Qt::Key_5, Qt::KeypadModifier, 84, true, 0x65},  // keypad digits are not the main row
        {Qt::Key_A, {}, 38, true, 0x41},
        {Qt::Key_Z, Qt::ShiftModifier, 52, true, 0x5A},
        {Qt::Key_X, Qt::ControlModifier, 53, true, 0x58},
        {Qt::Key_S, {}, 39, true, 0x53},
        {Qt::Key_Shift, Qt::ShiftModifier, 50, true, 0x10},
        {Qt::Key_Control, Qt::ControlModifier, 37, true, 0x11},
        {Qt::Key_Delete, {}, 119, true, 0x2E},
        {Qt::Key_Escape, {}, 9, true, 0x1B},
        {Qt::Key_F1, {}, 67, true, 0x70},
        // Shift+1 arrives as '!' on X11: the physical key is still the digit 1.
        {Qt::Key_Exclam, Qt::ShiftModifier, 10, true, 0x31},
        {Qt::Key_ParenRight, Qt::ShiftModifier, 19, true, 0x30},
        {Qt::Key_Exclam, Qt::ShiftModifier, 10, false, 0},
        {Qt::Key_Exclam, Qt::KeypadModifier, 10, true, 0},
        {Qt::Key_Meta, {}, 133, true, 0},
        // Numpad "." frames the selection; with Num Lock off the same key is Delete.
        {Qt::Key_Period, Qt::KeypadModifier, 91, true, 0x6E},
        {Qt::Key_Comma, Qt::KeypadModifier, 91, true, 0x6E},
        {Qt::Key_Delete, Qt::KeypadModifier, 91, true, 0x2E},
        {Qt::Key_Period, {}, 60, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(VirtualKeyFromQt(c.key, c.mods, c.scan, c.xcb), c.vk);
    }
}

TEST(InstanceLock, NameIsAPlainFileName) {
    EXPECT_EQ(InstanceLock::SafeFileName("<Kestrune>This is Vexmora 3D<Kestrune>"),
              QStringLiteral("_Kestrune_This_is_Vexmora_3D_Kestrune_"));
    EXPECT_EQ(InstanceLock::SafeFileName("a/b\\c:d*e"), QStringLiteral("a_b_c_d_e"));
}

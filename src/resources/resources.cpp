#include "resources/resources.h"

namespace res {

const std::vector<MenuItem>& MainMenu() {
    static const std::vector<MenuItem> menu = {
        {"&File",
         0,
         {{"&New\tCtrl+N", ID_FILE_NEW, {}},
          {"&Open\tCtrl+O", ID_FILE_OPEN, {}},
          {},
          {"&Save\tCtrl+S", ID_FILE_SAVE, {}},
          {"Save &As\tCtrl+A", ID_FILE_SAVE_AS, {}},
          {"&Import...\tCtrl+I", ID_FILE_IMPORT, {}},
          {"E&xport...\tCtrl+Shift+E", ID_FILE_EXPORT, {}},
          {},
          // Labelled with the files themselves at run time; unused entries are hidden.
          {"Recent &Files",
           0,
           {{"&1", ID_RECENT_FILE_1, {}},
            {"&2", ID_RECENT_FILE_1 + 1, {}},
            {"&3", ID_RECENT_FILE_1 + 2, {}},
            {"&4", ID_RECENT_FILE_1 + 3, {}},
            {"&5", ID_RECENT_FILE_1 + 4, {}},
            {"&6", ID_RECENT_FILE_1 + 5, {}},
            {"&7", ID_RECENT_FILE_1 + 6, {}},
            {"&8", ID_RECENT_FILE_1 + 7, {}}}},
          {},
          {"Exit", ID_EXIT, {}}}},
        {"&Edit",
         0,
         {{"Info", ID_INFO, {}},
          {"Check Meshes", ID_CHECK_MESHES, {}},
          {"Remove Duplicates", ID_REMOVE_DUPLICATES, {}},
          {"Reverse Triangles", ID_REVERSE_TRIANGLES, {}},
          {},
          {"&Edit Point\tCtrl+E", ID_EDIT_POINT, {}},
          {"Extrude Points", ID_EXTRUDE_POINTS, {}},
          {"Scale Points", ID_SCALE_POINTS, {}},
          {},
          {"Add Points", ID_ADD_POINTS, {}},
          {"Add Triangles", ID_ADD_TRIANGLES, {}},
          {"&Hide\tCtrl+H", ID_HIDE, {}},
          {"Unhide &All\tCtrl+U", ID_UNHIDE_ALL, {}},
          {"&Undo\tCtrl+Z", ID_UNDO, {}},
          {"&Redo\tCtrl+Y", ID_REDO, {}}}},
        {"&Texture",
         0,
         {{"&Edit Texture\tCtrl+T", ID_EDIT_TEXTURE, {}},
          {"Load Texture", ID_LOAD_TEXTURE, {}},
          {"Set Texture",
           0,
           {{"Not Loaded", 136, {}},
            {"Not Loaded", 137, {}},
            {"Not Loaded", 138, {}},
            {"Not Loaded", 139, {}},
            {"Not Loaded", 140, {}}}},
          {"Remove Texture",
           0,
           {{"Not Loaded", 141, {}},
            {"Not Loaded", 142, {}},
            {"Not Loaded", 143, {}},
            {"Not Loaded", 144, {}},
            {"Not Loaded", 145, {}}}},
          {},
          {"Remap Texture (X Y)", ID_REMAP_XY, {}},
          {"Remap Texture (X Z)", ID_REMAP_XZ, {}},
          {"Remap Texture (Y Z)", ID_REMAP_YZ, {}},
          {"Remap Texture (Side)", ID_REMAP_SIDE, {}}}},
        {"&View",
         0,
         {{"Top Left",
           0,
           {{"Wireframe", ID_TL_WIREFRAME, {}},
            {"Flat", ID_TL_FLAT, {}},
            {"Texture", ID_TL_TEXTURE, {}}}},
          {"Top Right",
           0,
           {{"Wireframe", ID_TR_WIREFRAME, {}},
            {"Flat", ID_TR_FLAT, {}},
            {"Texture", ID_TR_TEXTURE, {}}}},
          {"Bottom Left",
           0,
           {{"Wireframe", ID_BL_WIREFRAME, {}},
            {"Flat", ID_BL_FLAT, {}},
            {"Texture", ID_BL_TEXTURE, {}}}},
          {"Bottom Right",
           0,
           {{"Wireframe", ID_BR_WIREFRAME, {}},
            {"Flat", ID_BR_FLAT, {}},
            {"Texture", ID_BR_TEXTURE, {}},
            {},
            {"Show Points", ID_BR_SHOW_POINTS, {}},
            {"Show Triangles", ID_BR_SHOW_TRIANGLES, {}}}}}},
    };
    return menu;
}

const std::vector<Accelerator>& Accelerators() {
    static const std::vector<Accelerator> table = {
        {'E', ID_EDIT_POINT}, {'H', ID_HIDE},      {'U', ID_UNHIDE_ALL},
        {'N', ID_FILE_NEW},   {'O', ID_FILE_OPEN}, {'S', ID_FILE_SAVE},
        {'A', ID_FILE_SAVE_AS}, {'T', ID_EDIT_TEXTURE}, {'Z', ID_UNDO},
        {'Y', ID_REDO},       {'Z', ID_REDO, true}, {'I', ID_FILE_IMPORT},
        {'E', ID_FILE_EXPORT, true},
    };
    return table;
}

std::string_view String(int id) {
    switch (id) {
        case 1: return "Coordinates";
        case 2: return "Information goes here";
        case 3: return kCreditLine;
        default: return {};
    }
}

const DialogTemplate& EditPointDialog() {
    static const DialogTemplate t = {
        "EDIT_POINT", "Edit Point", "MS Sans Serif", 8, 186, 62,
        {{DialogControl::Edit, 5, 14, 14, 50, 14, ""},
         {DialogControl::Edit, 6, 68, 14, 50, 14, ""},
         {DialogControl::Edit, 7, 122, 14, 50, 14, ""},
         {DialogControl::DefaultButton, 1, 33, 33, 50, 14, "OK"},
         {DialogControl::Button, 2, 101, 33, 50, 14, "Cancel"}}};
    return t;
}

const DialogTemplate& ScalePointsDialog() {
    static const DialogTemplate t = {
        "SCALE_POINTS", "Scale Points", "MS Sans Serif", 8, 186, 62,
        {{DialogControl::Edit, 8, 68, 14, 50, 14, ""},
         {DialogControl::DefaultButton, 1, 33, 33, 50, 14, "OK"},
         {DialogControl::Button, 2, 101, 33, 50, 14, "Cancel"}}};
    return t;
}

}  // namespace res

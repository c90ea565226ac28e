// Stand-in for the colour chooser's record and call; see windows.h beside it.
#ifndef PIGMENTO_STUB_COMMDLG_H
#define PIGMENTO_STUB_COMMDLG_H

#include <windows.h>

struct CHOOSECOLORA {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF *lpCustColors;
    DWORD Flags;
    LPARAM lCustData;
    void *lpfnHook;
    LPCSTR lpTemplateName;
};

#define CC_RGBINIT   0x00000001
#define CC_FULLOPEN  0x00000002
#define CC_ANYCOLOR  0x00000100

BOOL WINAPI ChooseColorA(CHOOSECOLORA *);

#endif

// Resource and control identifiers, shared by the code and the resource script.
// Plain #defines only: the resource compilers read this file too.
#ifndef PIGMENTO_RESOURCE_H
#define PIGMENTO_RESOURCE_H

#define IDD_PROBE   101
#define IDI_PROBE   102

#define IDC_RED     1000
#define IDC_GREEN   1001
#define IDC_BLUE    1002
#define IDC_SWATCH  1003
#define IDC_PAUSE   1004
#define IDC_SELECT  1005
#define IDC_HEX     1006

#ifndef IDC_STATIC
#define IDC_STATIC  (-1)
#endif

#endif

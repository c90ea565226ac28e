// Identifiers of the floor program, shared by its code and resource script.
#ifndef PIGMENTO_FLOOR_H
#define PIGMENTO_FLOOR_H

#define IDD_FLOOR  201
#define IDT_FLOOR  100

#endif

// Puts the probe on show over a colour for a picture: prints the window's
// rectangle once the readout shows the colour, holds until FLAGFILE exists,
// then closes the probe and prints its exit status.
#ifndef PIGMENTO_E2E_POSE_H
#define PIGMENTO_E2E_POSE_H

int Pose(const char *pszFlag);

#endif

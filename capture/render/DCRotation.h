#pragma once
// Turns a device context's later drawing about the logical origin: switches
// it to GM_ADVANCED and right-multiplies its world transform by a rotation of
// angle hundredths of a degree (clockwise on the y-down page); mirror flips
// x first. Callers undo it with the opposite angle or RestoreDC.

class CDC;

void SetDCRotation(CDC* dc, int angle, bool mirror);

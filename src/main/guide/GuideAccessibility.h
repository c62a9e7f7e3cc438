#pragma once

// What screen readers learn of the guide's drawn controls, which Qt's own
// accessibility knows only as plain widgets: the step dots are indicators,
// the panel picture is a graphic, the switch a check box that says whether
// it is on. Installed once; later calls do nothing.
void installGuideAccessibility();

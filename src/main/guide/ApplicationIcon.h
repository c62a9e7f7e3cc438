#pragma once

#include <QIcon>

// Quellpad's own icon: the guide's hero, alerts and the windows' icon.
QIcon applicationIcon();

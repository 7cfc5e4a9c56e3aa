#include "settings/Settings.h"
#include "launch/UpdateApp.h"

#include "util/FileUtil.h"
#include "../scene/UpdateScene.h"

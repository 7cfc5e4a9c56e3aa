#include "platform/posix/PosixDirs.h"
#include "engine/Node.h"

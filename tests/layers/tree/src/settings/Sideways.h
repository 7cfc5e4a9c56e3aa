#pragma once
#include "util/StringUtil.h"

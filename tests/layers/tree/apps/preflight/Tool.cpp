#include "launch/UpdateApp.h"
#include <curl/curl.h>
#include "Missing.h"
